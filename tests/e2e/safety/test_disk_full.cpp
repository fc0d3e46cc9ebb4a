// A full disk (a copy of /dev/full, or a small file system of its own), or a
// file-size limit (RLIMIT_FSIZE, whose SIGXFSZ mediahost ignores, so that
// the write fails with EFBIG) stops a conversion at the first failed write:
// exit 1, one line on standard error naming the cause with a few lines at
// most from the module, and nothing left behind.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/child_process.h"
#include "tests/common/running/scratch_folders.h"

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

// What runs out.
enum class Space {
    Device,     // OUT is a copy of /dev/full
    FileSize,   // a 64 KiB file-size limit
    SmallDisk,  // OUT's folder is a file system of `diskKiB`, in a mount
                // namespace of the conversion's own
};

struct FullCase {
    const char *name;
    const char *out;      // OUT's name; its extension picks the muxer
    const char *options;
    Space space;
    const char *cause;    // in the error line; "" when no cause can be told
    int diskKiB = 0;
};

void PrintTo(const FullCase &c, std::ostream *os) { *os << c.name; }

const FullCase kCases[] = {
    {"y4m_disk_full", "full.y4m", "", Space::Device, "No space left on device"},
    {"wav_disk_full", "full.wav", "", Space::Device, "No space left on device"},
    {"mkv_disk_full", "full.mkv", "", Space::Device, "No space left on device"},
    // The qt muxer writes the device by name; the module hands the cause on.
    {"mov_disk_full", "full.mov", "--vcodec raw", Space::Device, "No space left on device"},
    {"mov_mp4v_disk_full", "full.mov", "--vcodec mp4v --quality max", Space::Device,
     "No space left on device"},
    {"mov_sound_disk_full", "full.mov", "--no-video", Space::Device, "No space left on device"},
    // The index first: the movie (1.5 MB) is written into a file of its own,
    // then copied; the disk runs out in the first, or in the copy.
    {"mov_faststart_disk_full", "full.mov", "--vcodec raw -movflags +faststart", Space::SmallDisk,
     "No space left on device", 600},
    {"mov_faststart_nearly_full", "full.mov", "--vcodec raw -movflags +faststart",
     Space::SmallDisk, "No space left on device", 2000},
    {"y4m_size_limit", "big.y4m", "", Space::FileSize, "File too large"},
    {"wav_size_limit", "big.wav", "", Space::FileSize, "File too large"},
    {"mkv_size_limit", "big.mkv", "", Space::FileSize, "File too large"},
    {"mov_raw_size_limit", "big.mov", "--vcodec raw", Space::FileSize, "File too large"},
    {"mov_mp4v_size_limit", "big.mov", "--vcodec mp4v --quality max", Space::FileSize,
     "File too large"},
};

// The folder's entries, listed at the end of `script` in the mount
// namespace whose small file system they are on.
const char kLeftMarker[] = "left:";

// The command that runs `convert` with the space of `c` running out.
std::string Script(const FullCase &c, const std::string &convert, const std::string &dir) {
    switch (c.space) {
    case Space::Device: return "exec " + convert;
    case Space::FileSize: return "exec prlimit --fsize=65536 " + convert;
    case Space::SmallDisk: break;
    }
    // 97: no mount namespace or file system of its own may be made here.
    const std::string inside = "mount -t tmpfs -o size=" + std::to_string(c.diskKiB) + "k tmpfs " +
                               ShellQuote(dir) + " 2>/dev/null || exit 97; " + convert +
                               "; status=$?; echo " + kLeftMarker + "$(ls -A " + ShellQuote(dir) +
                               "); exit $status";
    return "unshare -m true 2>/dev/null || exit 97; exec unshare -m /bin/sh -c " + ShellQuote(inside);
}

class DiskFull : public testing::TestWithParam<FullCase> {};

TEST_P(DiskFull, StopsAtOnceWithItsCauseAndLeavesNothing) {
    const FullCase &c = GetParam();
    const std::string dir = scratch::NewFolder("e2e");
    const std::string out = dir + "/" + c.out;
    if (c.space == Space::Device && mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        testsupport::Run("rm -rf " + ShellQuote(dir));
        GTEST_SKIP() << "cannot make a device here: " << strerror(errno);
    }
    const std::string convert = ShellQuote(testsupport::BinPath("mediahost")) +
                                " convert --quiet -y --input-format host " + c.options + " " +
                                ShellQuote(Source()) + " " + ShellQuote(out);
    const child::Outcome run = child::Run({"/bin/sh", "-c", Script(c, convert, dir)}, 60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    if (c.space == Space::SmallDisk && run.exitCode == 97) {
        testsupport::Run("rm -rf " + ShellQuote(dir));
        GTEST_SKIP() << "cannot mount a small file system here";
    }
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
    if (c.space == Space::SmallDisk) {
        // Nothing on the small disk, and the line is all that went out.
        EXPECT_EQ(run.out, std::string(kLeftMarker) + "\n");
    } else {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(scratch::ListDir(dir).size(), c.space == Space::Device ? 1u : 0u);
    }
    testsupport::Run("rm -rf " + ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Outputs, DiskFull, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
