// The system muxers convert writes through are those that write one stream
// of bytes into OUT alone. Playlists and their segments, image sequences,
// tee's outputs, devices, and null's nothing at all are refused before
// anything is written (exit 2): no file beside OUT is made or touched,
// however the muxer would name it.
#include "tests/common/running/child_process.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testsupport::ShellQuote;

std::string Movie() {
    return testsupport::MakeFixture("s-muxers-64x48.mov",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -f lavfi -i sine=r=8000 "
                                    "-t 0.4 -pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16be");
}

// Files the refused muxers would write into the current folder.
const char *const kBystanders[] = {"0.ts", "out0.ts", "out001.png", "init-stream0.m4s",
                                   "chunk-stream0-00001.m4s"};
constexpr const char *kBystanderText = "someone else's file\n";

struct MuxerCase {
    const char *name;
    const char *args;  // options and OUT, run in the test's folder
    int status;
    const char *message;  // in the one error line ("" for a success)
    const char *written;  // the file the success writes ("" for none)
};

void PrintTo(const MuxerCase &c, std::ostream *os) { *os << c.name; }

const MuxerCase kCases[] = {
    {"hls_by_name", "sub/out.m3u8", 2, "the hls format writes files of its own", ""},
    {"dash_by_name", "out.mpd", 2, "the dash format writes files of its own", ""},
    {"segment", "-f segment out%d.ts", 2, "the segment format writes files of its own", ""},
    {"tee", "-f tee out.mkv", 2, "the tee format writes files of its own", ""},
    {"image2_by_name", "out%03d.png", 2, "the image2 format writes files of its own", ""},
    {"image2", "-f image2 out.png", 2, "the image2 format writes files of its own", ""},
    {"null_to_a_file", "-f null out.mkv", 2, "the null format writes nothing", ""},
    // Muxers of one stream that are no output of this tool.
    {"mpegts", "out.ts", 2, "the mpegts format is not one of the outputs", ""},
    {"rawvideo", "-f rawvideo out.yuv", 2, "the rawvideo format is not one of the outputs", ""},
    // null by intent, and the outputs on the list.
    {"null_to_dev_null", "-y -f null /dev/null", 0, "", ""},
    {"null_to_stdout", "-f null -", 0, "", ""},
    {"matroska", "out.mkv", 0, "", "out.mkv"},
    {"avi", "out.avi", 0, "", "out.avi"},
    {"nut", "out.nut", 0, "", "out.nut"},
};

class OutputMuxer : public testing::TestWithParam<MuxerCase> {};

TEST_P(OutputMuxer, WritesOutAloneOrIsRefused) {
    const MuxerCase &c = GetParam();
    const scratch::Folder dir("muxers");
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    for (const char *name : kBystanders) std::ofstream(dir.File(name)) << kBystanderText;
    std::vector<std::string> before = scratch::ListDir(dir.path());

    const child::Outcome run = child::Run(
        {"/bin/sh", "-c",
         "cd " + ShellQuote(dir.path()) + " && exec " +
             ShellQuote(testsupport::BinPath("mediahost")) + " convert --quiet " +
             ShellQuote(Movie()) + " " + c.args},
        60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    if (c.status != 0) {
        EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out, "");
    // Nothing but OUT is made, and nothing else is changed.
    if (*c.written) before.push_back(c.written);
    std::vector<std::string> after = scratch::ListDir(dir.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(scratch::ListDir(dir.File("sub")).empty());
    for (const char *name : kBystanders) {
        const auto bytes = testsupport::ReadFile(dir.File(name));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kBystanderText) << name;
    }
    if (*c.written) {
        EXPECT_GT(testsupport::ReadFile(dir.File(c.written)).size(), 1000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Muxers, OutputMuxer, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
