// A full disk (a copy of /dev/full) or a file-size limit (RLIMIT_FSIZE, whose
// SIGXFSZ mediahost ignores, so that the write fails with EFBIG) stops a
// conversion at the first failed write: exit 1, one line on standard error
// naming the cause with a few lines at most from the module, and nothing
// left behind.
#include "mediahost_run.h"
#include "test_support.h"
#include "child_process.h"
#include "scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using testsupport::ShellQuote;

std::string Source() {
    return testsupport::MakeFixture("s-full-160x120.mkv",
                                    "-f lavfi -i testsrc2=s=160x120:r=25 -f lavfi -i sine=r=44100 "
                                    "-t 1 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

struct FullCase {
    const char *name;
    const char *out;      // OUT's name; its extension picks the muxer
    const char *options;
    bool device;          // a copy of /dev/full, else a 64 KiB file-size limit
    const char *cause;    // in the error line; "" when no cause can be told
};

void PrintTo(const FullCase &c, std::ostream *os) { *os << c.name; }

const FullCase kCases[] = {
    {"y4m_disk_full", "full.y4m", "", true, "No space left on device"},
    {"wav_disk_full", "full.wav", "", true, "No space left on device"},
    {"mkv_disk_full", "full.mkv", "", true, "No space left on device"},
    // The qt muxer writes the device by name; the module hands the cause on.
    {"mov_disk_full", "full.mov", "--vcodec raw", true, "No space left on device"},
    {"mov_mp4v_disk_full", "full.mov", "--vcodec mp4v --quality max", true,
     "No space left on device"},
    {"mov_sound_disk_full", "full.mov", "--no-video", true, "No space left on device"},
    {"y4m_size_limit", "big.y4m", "", false, "File too large"},
    {"wav_size_limit", "big.wav", "", false, "File too large"},
    {"mkv_size_limit", "big.mkv", "", false, "File too large"},
    {"mov_raw_size_limit", "big.mov", "--vcodec raw", false, "File too large"},
    {"mov_mp4v_size_limit", "big.mov", "--vcodec mp4v --quality max", false, "File too large"},
};

class DiskFull : public testing::TestWithParam<FullCase> {};

TEST_P(DiskFull, StopsAtOnceWithItsCauseAndLeavesNothing) {
    const FullCase &c = GetParam();
    const std::string dir = scratch::NewFolder("e2e");
    const std::string out = dir + "/" + c.out;
    if (c.device && mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        testsupport::Run("rm -rf " + ShellQuote(dir));
        GTEST_SKIP() << "cannot make a device here: " << strerror(errno);
    }
    const std::string convert = ShellQuote(testsupport::BinPath("mediahost")) +
                                " convert --quiet -y --input-format host " + c.options + " " +
                                ShellQuote(Source()) + " " + ShellQuote(out);
    const std::string script =
        c.device ? "exec " + convert : "exec prlimit --fsize=65536 " + convert;
    const child::Outcome run = child::Run({"/bin/sh", "-c", script}, 60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    // The module's lines are folded into that line, "(a; b; c)": not one
    // per picture as the conversion goes on, for it stopped; and standard
    // output carries none of them.
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), ';'), 2) << run.err;
    // Each of them as a line of its own, also those the module ends without
    // a line feed ("AddMediaSample error", then "audio encoder error!").
    EXPECT_FALSE(std::regex_search(run.err, std::regex("error[A-Za-z]"))) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(scratch::ListDir(dir).size(), c.device ? 1u : 0u);
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Outputs, DiskFull, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
