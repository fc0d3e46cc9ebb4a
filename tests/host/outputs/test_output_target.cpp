// The output's temporary name, its file put in place only when committed,
// and where it may be written at all: not over an OUT without -y, not a
// folder, a device or FIFO in place, standard output kept for the media.
#include "platform/host/mediahost/outputs/output_target.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"
#include "tests/host/outputs/output_target_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace mediahost {
namespace {

struct NameCase {
    const char *out;
    const char *expected;
};

// Cases print by name in test listings.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.out; }

class TemporaryNameTest : public testing::TestWithParam<NameCase> {};

// The pattern keeps the folder, puts a dot before the name and places the random part ahead of the
// extension, so a muxer or tool that goes by extension still sees the right one.
TEST_P(TemporaryNameTest, HiddenBesideOutKeepingTheExtension) {
    EXPECT_EQ(OutputTarget::TemporaryPatternFor(GetParam().out), GetParam().expected);
}

// The last three cases have no extension to keep: no dot at all, a dot that only starts the name
// (which therefore gets a second one), and a dot that belongs to the folder.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameTest,
    testing::Values(NameCase{"out.mov", ".out.partial-XXXXXX.mov"},
                    NameCase{"a/b/clip.y4m", "a/b/.clip.partial-XXXXXX.y4m"},
                    NameCase{"noext", ".noext.partial-XXXXXX"},
                    NameCase{".hidden", "..hidden.partial-XXXXXX"},
                    NameCase{"dir.d/file", "dir.d/.file.partial-XXXXXX"}));

// The second argument of Prepare allows overwriting, the third says that the muxer writes by name.
// The folder listing at the end shows that a refusal leaves no temporary file behind.
TEST_P(OutputTargetTest, RefusesAnExistingOutWithoutOverwrite) {
    WriteText(out_, "precious");
    std::string error;
    EXPECT_EQ(OutputTarget::Prepare(out_, false, false, &error), nullptr);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(ReadText(out_), "precious");
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"out.wav"});
}

TEST_P(OutputTargetTest, ReplacesOutOnlyWhenCommitted) {
    WriteText(out_, "old");
    std::string error;
    auto target = OutputTarget::Prepare(out_, true, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "new");
    // Until Commit both contents exist side by side: the old one under OUT, the new one reachable
    // through WritePath.
    EXPECT_EQ(ReadText(out_), "old");  // not yet
    EXPECT_EQ(ReadText(target->WritePath()), "new");
    ASSERT_TRUE(target->Commit(&error)) << error;
    EXPECT_EQ(ReadText(out_), "new");
    // WritePath is good only until Commit; afterwards it leads nowhere.
    EXPECT_FALSE(Exists(target->WritePath()));
}

TEST_P(OutputTargetTest, FailureLeavesNoTemporaryAndTheOldOut) {
    WriteText(out_, "old");
    std::string error, temp;
    {
        // The inner block ends the target's life without a Commit, and its destruction has to
        // clean up. The path is copied out first because it is checked after the target is gone.
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        temp = target->WritePath();
        WriteFd(target->Fd(), "half");
        EXPECT_TRUE(Exists(temp));
    }  // never committed
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(ReadText(out_), "old");
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"out.wav"});
}

TEST_P(OutputTargetTest, NewOutAppearsOnlyAtCommit) {
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "data");
    EXPECT_FALSE(Exists(out_));
    ASSERT_TRUE(target->Commit(&error));
    EXPECT_EQ(ReadText(out_), "data");
}

TEST_P(OutputTargetTest, AMuxerThatWritesByNameGetsOnlyTheName) {
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, true, &error);
    ASSERT_NE(target, nullptr) << error;
    // With by_name set there is no descriptor to write to, and the muxer opens WritePath itself.
    EXPECT_EQ(target->Fd(), -1);
    WriteText(target->WritePath(), "movie");
    // The name is the descriptor's, never a name in OUT's folder.
    EXPECT_EQ(target->WritePath().rfind("/proc/self/fd/", 0), 0u) << target->WritePath();
    // The file has no name yet, or a hidden one of the temporary pattern
    // that no one could have guessed.
    const auto names = scratch::ListDir(dir_);
    // True is the unnamed file, which has no entry in the folder before Commit; false is the
    // hidden file, which shows up as exactly one entry.
    if (GetParam()) {
        EXPECT_TRUE(names.empty());
    } else {
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(".out.partial-", 0), 0u) << names[0];
        // A name built from the process id could be foretold, so the random part must not be that.
        EXPECT_NE(names[0], ".out.partial-" + std::to_string(getpid()) + ".wav");
        EXPECT_EQ(ReadText(dir_ + "/" + names[0]), "movie");
    }
    ASSERT_TRUE(target->Commit(&error)) << error;
    EXPECT_EQ(ReadText(out_), "movie");
}

TEST_P(OutputTargetTest, RefusesAFolderEvenWithOverwrite) {
    std::string error;
    EXPECT_EQ(OutputTarget::Prepare(dir_, true, false, &error), nullptr);
    EXPECT_TRUE(Exists(dir_));
}

// Two descriptors that lead to the same file give the same inode number, which lets the test
// follow standard output as it is moved. A failed fstat gives 0.
ino_t InodeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

TEST_P(OutputTargetTest, StandardOutputIsKeptForTheMediaWhileWriting) {
    const ino_t stdout_before = InodeOf(STDOUT_FILENO);
    std::string error;
    {
        auto target = OutputTarget::Prepare("-", false, false, &error);
        ASSERT_NE(target, nullptr) << error;
        // While the target lives, fd 1 leads elsewhere and the target's descriptor holds the real
        // standard output.
        EXPECT_NE(InodeOf(STDOUT_FILENO), stdout_before);
        EXPECT_EQ(InodeOf(target->Fd()), stdout_before);
        // What lands on fd 1 meanwhile is caught, and can be taken once.
        printf("a module line\n");
        // Nothing is flushed here, so text still waiting in stdio's buffer has to be caught too.
        // The second call returns nothing because the first took the lines away.
        EXPECT_EQ(target->TakeCaughtLines(), "a module line\n");
        EXPECT_EQ(target->TakeCaughtLines(), "");
        printf("second\n");
        EXPECT_EQ(target->TakeCaughtLines(), "second\n");
        EXPECT_TRUE(target->Commit(&error));
    }
    // Once the target is gone, fd 1 must lead to where it did before.
    EXPECT_EQ(InodeOf(STDOUT_FILENO), stdout_before);
}

TEST_P(OutputTargetTest, ADeviceIsWrittenInPlaceNeverReplaced) {
    // Making a device node usually needs privileges, so the case is skipped where that is denied.
    if (mknod(out_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)  // a copy of /dev/null
        GTEST_SKIP() << "cannot make a device here: " << strerror(errno);
    // Both rounds use the same node, so the second also depends on the first Commit having left it
    // in place.
    for (bool by_name : {false, true}) {
        std::string error;
        auto target = OutputTarget::Prepare(out_, true, by_name, &error);
        ASSERT_NE(target, nullptr) << error;
        EXPECT_EQ(target->WritePath(), out_);
        if (!by_name) WriteFd(target->Fd(), "data");
        ASSERT_TRUE(target->Commit(&error)) << error;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a device would not pass for the
        // device itself.
        ASSERT_EQ(lstat(out_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_P(OutputTargetTest, AFifoIsWrittenInPlaceOrRefusedWhereSeekingIsNeeded) {
    ASSERT_EQ(mkfifo(out_.c_str(), 0600), 0);
    std::string error;
    // A FIFO cannot seek, so writing by name is refused. No reader is open yet, so the refusal
    // must also come without waiting for one.
    EXPECT_EQ(OutputTarget::Prepare(out_, true, true, &error), nullptr);
    EXPECT_NE(error.find("seek"), std::string::npos) << error;
    // O_NONBLOCK lets the reading end open with no writer there. It has to be open before the next
    // Prepare, because opening a FIFO for writing needs a reader.
    const int reader = open(out_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        WriteFd(target->Fd(), "through");
        ASSERT_TRUE(target->Commit(&error)) << error;
    }
    char got[16] = {};
    // The 7 bytes of "through" wait in the pipe after the writer is done, so one thread can play
    // both sides. The zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(out_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A name longer than the folder holds is refused before anything is written.
TEST_P(OutputTargetTest, ANameTooLongIsRefusedAtOnce) {
    std::string error;
    // The name comes to 304 characters, 300 and the extension's 4, where common Linux file systems
    // allow 255 bytes.
    const std::string out = dir_ + "/" + std::string(300, 'n') + ".wav";
    EXPECT_EQ(OutputTarget::Prepare(out, false, false, &error), nullptr);
    EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
    EXPECT_TRUE(scratch::ListDir(dir_).empty());
}

// Runs each OutputTargetTest case with false and true; the fixture's SetUp hands the value to
// UseUnnamedFiles.
INSTANTIATE_TEST_SUITE_P(Files, OutputTargetTest, testing::Bool(),
                         [](const auto &info) { return info.param ? "unnamed" : "hidden"; });

}  // namespace
}  // namespace mediahost
