// Where convert may write: never over its own input (also through links),
// into devices in place, never replacing them, and a FIFO only for outputs
// that need no seeking; -y keeps the permission bits of the file it replaces.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::string Source() {
    return testsupport::MakeFixture("s-out-64x48.mkv",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -f lavfi -i sine=r=8000 "
                                    "-t 0.2 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

struct SelfCase {
    const char *name;
    const char *outName;  // in the folder; made from in.y4m as `how` says
    const char *how;      // "same", "hard", "soft", "dot"
};

void PrintTo(const SelfCase &c, std::ostream *os) { *os << c.name; }

class ConvertOntoItsInput : public testing::TestWithParam<SelfCase> {};

TEST_P(ConvertOntoItsInput, IsRefusedAndTheInputKept) {
    const SelfCase &c = GetParam();
    const std::string dir = scratch::NewFolder("e2e");
    const std::string in = dir + "/in.mkv";
    testsupport::Run("cp " + testsupport::ShellQuote(Source()) + " " + testsupport::ShellQuote(in));
    const auto before = testsupport::ReadFile(in);
    std::string out = dir + "/" + c.outName;
    const std::string how = c.how;
    if (how == "same") out = in;
    if (how == "hard") {
        ASSERT_EQ(link(in.c_str(), out.c_str()), 0);
    } else if (how == "soft") {
        ASSERT_EQ(symlink(in.c_str(), out.c_str()), 0);
    } else if (how == "dot") {
        out = dir + "/./in.mkv";
    }
    const auto r = hostrun::Convert("--quiet -y --input-format host", in, out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::ReadFile(in), before);
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Links, ConvertOntoItsInput,
                         testing::Values(SelfCase{"same_name", "in.mkv", "same"},
                                         SelfCase{"hard_link", "link.mkv", "hard"},
                                         SelfCase{"symlink", "soft.mkv", "soft"},
                                         SelfCase{"dotted_path", "in.mkv", "dot"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SpecialCase {
    const char *name;
    const char *out;    // OUT's name in the folder (its extension picks the muxer)
    bool fifo;          // a FIFO, else a copy of /dev/null
    bool written;       // exit 0 (written in place), else refused with one line
};

void PrintTo(const SpecialCase &c, std::ostream *os) { *os << c.name; }

class ConvertOntoSpecialFile : public testing::TestWithParam<SpecialCase> {};

TEST_P(ConvertOntoSpecialFile, WritesInPlaceOrRefusesNeverReplaces) {
    const SpecialCase &c = GetParam();
    const std::string dir = scratch::NewFolder("e2e");
    const std::string out = dir + "/" + c.out;
    if (c.fifo) {
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    } else if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
        GTEST_SKIP() << "cannot make a device here: " << strerror(errno);
    }
    const auto r = hostrun::Convert("--quiet -y --input-format host", Source(), out);
    if (c.written) {
        EXPECT_EQ(r.status, 0) << r.err;
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
    }
    struct stat st;
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_EQ(c.fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode), true) << std::oct << st.st_mode;
    EXPECT_EQ(scratch::ListDir(dir).size(), 1u);
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConvertOntoSpecialFile,
    testing::Values(SpecialCase{"device_y4m", "null.y4m", false, true},
                    SpecialCase{"device_mov", "null.mov", false, true},
                    SpecialCase{"device_mkv", "null.mkv", false, true},
                    SpecialCase{"fifo_mov", "pipe.mov", true, false}),
    [](const auto &info) { return std::string(info.param.name); });

class OverwriteKeepsMode : public testing::TestWithParam<const char *> {};

TEST_P(OverwriteKeepsMode, PermissionBitsOfTheReplacedFile) {
    const std::string dir = scratch::NewFolder("e2e");
    const std::string out = dir + "/out." + GetParam();
    testsupport::Run("echo old > " + testsupport::ShellQuote(out));
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    const auto r = hostrun::Convert("--quiet -y --input-format host", Source(), out);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_GT(st.st_size, 4);
    testsupport::Run("rm -rf " + testsupport::ShellQuote(dir));
}

INSTANTIATE_TEST_SUITE_P(Muxers, OverwriteKeepsMode, testing::Values("y4m", "mov", "wav", "mkv"));

}  // namespace
