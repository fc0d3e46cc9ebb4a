// The output's temporary name, its rename on success, and refusing to touch
// an existing OUT.
#include "platform/host/mediahost/outputs/output_target.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <fcntl.h>
#include <csignal>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <cstring>
#include "platform/host/mediahost/outputs/signal_cleanup.h"
#include "tests/common/running/scratch_folders.h"
#include <ostream>

namespace mediahost {
namespace {

// Checks OutputTarget, which lets output be written somewhere other than OUT and puts it there
// only on success. A test calls Prepare, writes through Fd() or by WritePath(), then either calls
// Commit or lets the target be destroyed, and looks at what the folder holds afterwards. The
// fixture gives each test a new folder under /tmp, so a full listing of it shows whether a
// temporary was left behind. The choice between unnamed and hidden files is a static switch on
// OutputTarget, so it has to be set before Prepare. The last test covers the signal handling that
// guards a temporary file.
struct NameCase {
    const char *out;
    const char *expected;
};

// Cases print by name in test listings.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.out; }

class TemporaryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNameTest, HiddenBesideOutKeepingTheExtension) {
    EXPECT_EQ(OutputTarget::TemporaryPatternFor(GetParam().out), GetParam().expected);
}

// The dot goes in front of the last path part and the pattern goes before its extension. The dot
// in "dir.d/file" belongs to the folder, so that name has no extension, and the leading dot of
// ".hidden" does not start one either, which gives "..hidden.partial-XXXXXX".
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameTest,
    testing::Values(NameCase{"out.mov", ".out.partial-XXXXXX.mov"},
                    NameCase{"a/b/clip.y4m", "a/b/.clip.partial-XXXXXX.y4m"},
                    NameCase{"noext", ".noext.partial-XXXXXX"},
                    NameCase{".hidden", "..hidden.partial-XXXXXX"},
                    NameCase{"dir.d/file", "dir.d/.file.partial-XXXXXX"}));

// Every case runs twice: with the unnamed file that is linked into place,
// and with the hidden named file that file systems without one get.
class OutputTargetTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        OutputTarget::UseUnnamedFiles(GetParam());
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/mediahost-target-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        out_ = dir_ + "/out.wav";
    }
    void TearDown() override {
        // The switch outlives the fixture, so it is put back to true for whatever runs next in
        // this process.
        OutputTarget::UseUnnamedFiles(true);
        testsupport::Run("rm -rf " + testsupport::ShellQuote(dir_));
    }

    // The stream is a temporary, closed at the end of the statement, so the text is in the file on
    // return. An existing file is truncated in place and keeps its permission bits.
    static void WriteText(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string &path) {
        const auto bytes = testsupport::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // stat follows links, so a link to nothing counts as absent. Tests that care about the link
    // itself call lstat.
    static bool Exists(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // The bytes must go out in a single write. A failed ASSERT here leaves only this helper, and
    // the calling test carries on.
    static void WriteFd(int fd, const std::string &text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::string dir_, out_;
};

// The second argument of Prepare allows replacing OUT, and the third says that the writer opens
// the file by name instead of using Fd().
TEST_P(OutputTargetTest, RefusesAnExistingOutWithoutOverwrite) {
    WriteText(out_, "precious");
    std::string error;
    EXPECT_EQ(OutputTarget::Prepare(out_, false, false, &error), nullptr);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(ReadText(out_), "precious");
    // The listing includes hidden names, so comparing all of it also proves that the refusal left
    // no temporary.
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"out.wav"});
}

TEST_P(OutputTargetTest, ReplacesOutOnlyWhenCommitted) {
    WriteText(out_, "old");
    std::string error;
    auto target = OutputTarget::Prepare(out_, true, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "new");
    EXPECT_EQ(ReadText(out_), "old");  // not yet
    // write has no user-space buffer, so the new bytes can be read by path at once, while OUT
    // still has the old ones.
    EXPECT_EQ(ReadText(target->WritePath()), "new");
    ASSERT_TRUE(target->Commit(&error)) << error;
    EXPECT_EQ(ReadText(out_), "new");
    // The write path stops resolving once the target is committed, in both modes, so it must not
    // be used after Commit.
    EXPECT_FALSE(Exists(target->WritePath()));
}

TEST_P(OutputTargetTest, FailureLeavesNoTemporaryAndTheOldOut) {
    WriteText(out_, "old");
    std::string error, temp;
    {
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        // Copied, because the target is gone when the path is checked again.
        temp = target->WritePath();
        WriteFd(target->Fd(), "half");
        EXPECT_TRUE(Exists(temp));
    }  // never committed
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(ReadText(out_), "old");
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"out.wav"});
}

// With -y a link to a file is written through: the file is replaced with
// its permission bits, and the link stays a link. Without -y it is refused.
TEST_P(OutputTargetTest, ALinkToAFileIsWrittenThroughWhenReplacing) {
    const std::string target = dir_ + "/target.wav", link = dir_ + "/link.wav";
    WriteText(target, "old");
    // 0640 differs from the 0600 of a private temporary file and from the 0644 a new file gets
    // under umask 022, so finding it later means the bits were carried over from the old file.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link text is relative and resolves against the link's own folder, not the working
    // directory.
    ASSERT_EQ(symlink("target.wav", link.c_str()), 0);
    std::string error;
    EXPECT_EQ(OutputTarget::Prepare(link, false, false, &error), nullptr);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;

    auto replacing = OutputTarget::Prepare(link, true, false, &error);
    ASSERT_NE(replacing, nullptr) << error;
    WriteFd(replacing->Fd(), "new");
    ASSERT_TRUE(replacing->Commit(&error)) << error;
    EXPECT_EQ(ReadText(target), "new");
    struct stat st;
    // lstat looks at the link itself. stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Sorted so that the comparison does not depend on the order in which the folder is read.
    std::vector<std::string> names = scratch::ListDir(dir_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.wav", "target.wav"}));
}

// A link to nothing is refused at once, with or without -y, and left as it is.
TEST_P(OutputTargetTest, ALinkToNothingIsRefusedAndLeftAlone) {
    const std::string link = dir_ + "/link.wav";
    ASSERT_EQ(symlink("missing.wav", link.c_str()), 0);
    for (const bool overwrite : {false, true}) {
        std::string error;
        EXPECT_EQ(OutputTarget::Prepare(link, overwrite, false, &error), nullptr) << overwrite;
        EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    }
    // A single name also shows that missing.wav was not created through the link.
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"link.wav"});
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
    EXPECT_EQ(target->Fd(), -1);
    WriteText(target->WritePath(), "movie");
    // The name is the descriptor's, never a name in OUT's folder.
    EXPECT_EQ(target->WritePath().rfind("/proc/self/fd/", 0), 0u) << target->WritePath();
    // The file has no name yet, or a hidden one of the temporary pattern
    // that no one could have guessed.
    const auto names = scratch::ListDir(dir_);
    if (GetParam()) {
        EXPECT_TRUE(names.empty());
    } else {
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(".out.partial-", 0), 0u) << names[0];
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

// Tells whether two descriptors lead to the same file, since duplicates of a descriptor share its
// inode. Gives 0 when fstat fails.
ino_t InodeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

TEST_P(OutputTargetTest, StandardOutputIsKeptForTheMediaWhileWriting) {
    const ino_t stdout_before = InodeOf(STDOUT_FILENO);
    std::string error;
    {
        // "-" stands for standard output. While the target lives, Fd() leads to the original
        // stdout and fd 1 leads elsewhere, so stray prints cannot mix with the media.
        auto target = OutputTarget::Prepare("-", false, false, &error);
        ASSERT_NE(target, nullptr) << error;
        EXPECT_NE(InodeOf(STDOUT_FILENO), stdout_before);
        EXPECT_EQ(InodeOf(target->Fd()), stdout_before);
        // What lands on fd 1 meanwhile is caught, and can be taken once.
        printf("a module line\n");
        // Nothing flushes after printf, so the text may still be in stdio's buffer, and
        // TakeCaughtLines has to return it all the same.
        EXPECT_EQ(target->TakeCaughtLines(), "a module line\n");
        EXPECT_EQ(target->TakeCaughtLines(), "");
        printf("second\n");
        EXPECT_EQ(target->TakeCaughtLines(), "second\n");
        EXPECT_TRUE(target->Commit(&error));
    }
    // Checked after the scope closes, because fd 1 must lead to the old place again once the
    // target is gone.
    EXPECT_EQ(InodeOf(STDOUT_FILENO), stdout_before);
}

TEST_P(OutputTargetTest, AnOutThatAppearsMeanwhileIsNotReplacedWithoutOverwrite) {
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "ours");
    // OUT was free when Prepare looked, so only a second check during Commit can notice this file.
    WriteText(out_, "theirs");
    EXPECT_FALSE(target->Commit(&error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    // Destroyed before the listing, so that the temporary of a failed commit must be gone by then.
    target.reset();
    EXPECT_EQ(ReadText(out_), "theirs");
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"out.wav"});
}

TEST_P(OutputTargetTest, SymlinksPlantedAtHiddenNamesAreNeverFollowed) {
    const std::string victim = dir_ + "/victim";
    WriteText(victim, "victim");
    // The names the old scheme used, and some of the new pattern's.
    const std::string planted[] = {
        dir_ + "/.out.partial-" + std::to_string(getpid()) + ".wav",
        dir_ + "/.out.partial-aaaaaa.wav",
    };
    // If a planted link were opened for writing, the bytes would land in victim, whose text is
    // compared at the end.
    for (const std::string &name : planted) ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    // false has to come first: OUT does not exist yet in that pass, and the second pass replaces
    // what the first one made.
    for (bool overwrite : {false, true}) {
        std::string error;
        auto target = OutputTarget::Prepare(out_, overwrite, false, &error);
        ASSERT_NE(target, nullptr) << error;
        WriteFd(target->Fd(), overwrite ? "second" : "first");
        ASSERT_TRUE(target->Commit(&error)) << error;
    }
    struct stat st;
    // lstat, because a link that ended up at OUT would look like a regular file through stat.
    ASSERT_EQ(lstat(out_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadText(out_), "second");
    EXPECT_EQ(ReadText(victim), "victim");
}

TEST_P(OutputTargetTest, OverwriteKeepsThePermissionBitsOfOut) {
    for (mode_t mode : {0600, 0640, 0755}) {
        WriteText(out_, "old");
        // chmod ignores the umask, so OUT has exactly this mode before it is replaced.
        ASSERT_EQ(chmod(out_.c_str(), mode), 0);
        std::string error;
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        WriteFd(target->Fd(), "new");
        ASSERT_TRUE(target->Commit(&error)) << error;
        struct stat st;
        ASSERT_EQ(stat(out_.c_str(), &st), 0);
        // The mask removes the file type from st_mode: 0100640 & 07777 is 0640.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ReadText(out_), "new");
    }
}

TEST_P(OutputTargetTest, ADeviceIsWrittenInPlaceNeverReplaced) {
    // Making a device node usually needs root, so an ordinary run skips this test.
    if (mknod(out_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)  // a copy of /dev/null
        GTEST_SKIP() << "cannot make a device here: " << strerror(errno);
    for (bool by_name : {false, true}) {
        std::string error;
        auto target = OutputTarget::Prepare(out_, true, by_name, &error);
        ASSERT_NE(target, nullptr) << error;
        // A device gets no temporary: the write path is OUT itself, and Commit must leave the node
        // in place.
        EXPECT_EQ(target->WritePath(), out_);
        if (!by_name) WriteFd(target->Fd(), "data");
        ASSERT_TRUE(target->Commit(&error)) << error;
        struct stat st;
        ASSERT_EQ(lstat(out_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_P(OutputTargetTest, AFifoIsWrittenInPlaceOrRefusedWhereSeekingIsNeeded) {
    ASSERT_EQ(mkfifo(out_.c_str(), 0600), 0);
    std::string error;
    // A writer that works by name needs to seek, which a pipe cannot do, so Prepare refuses and
    // says so.
    EXPECT_EQ(OutputTarget::Prepare(out_, true, true, &error), nullptr);
    EXPECT_NE(error.find("seek"), std::string::npos) << error;
    // The reader comes first. O_NONBLOCK lets it open with no writer there, and without a reader,
    // opening the pipe for writing would block or fail.
    const int reader = open(out_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        WriteFd(target->Fd(), "through");
        ASSERT_TRUE(target->Commit(&error)) << error;
    }
    char got[16] = {};
    // "through" is 7 bytes. They stay in the pipe after the writer closes, as the read end is
    // still open, and the zeroed array ends them for the string comparison.
    EXPECT_EQ(read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(out_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The hidden file's name may be given to a link by someone who can write
// the folder: the muxer still writes the file created, the link's target is
// never touched, and nothing is put in place.
// Only the hidden file has a name to swap.
class HiddenOutputTarget : public OutputTargetTest {};

TEST_P(HiddenOutputTarget, AHiddenFileSwappedForALinkIsNeitherFollowedNorPutInPlace) {
    const std::string victim = dir_ + "/victim";
    WriteText(victim, "victim");
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, true, &error);
    ASSERT_NE(target, nullptr) << error;
    const auto names = scratch::ListDir(dir_);
    std::string hidden;
    for (const std::string &name : names)
        if (name.rfind(".out.partial-", 0) == 0) hidden = dir_ + "/" + name;
    ASSERT_FALSE(hidden.empty());
    ASSERT_EQ(rename(hidden.c_str(), (dir_ + "/moved-away").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), hidden.c_str()), 0);
    // The muxer opens its file by the name it is given, with truncation.
    const int fd = open(target->WritePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    WriteFd(fd, "movie");
    close(fd);
    EXPECT_EQ(ReadText(victim), "victim");
    EXPECT_FALSE(target->Commit(&error));
    EXPECT_NE(error.find("was replaced during the conversion"), std::string::npos) << error;
    target.reset();
    EXPECT_FALSE(Exists(out_));
    EXPECT_EQ(ReadText(victim), "victim");
    struct stat st;
    EXPECT_EQ(lstat(hidden.c_str(), &st), 0) << "the link is someone else's: it stays";
}

// -y makes a new file in OUT's place: it keeps what of the old one it may
// (owner, group, permission bits, access list, the user's attributes), but
// never the set-user-ID and set-group-ID bits.
TEST_P(OutputTargetTest, OverwriteKeepsOwnerGroupAndAttributesButNoSetIdBits) {
    WriteText(out_, "old");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(out_.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(out_.c_str(), 06750), 0);
    const bool attributes = setxattr(out_.c_str(), "user.origin", "camera", 6, 0) == 0;
    // An access list that grants one more user reading: version 2, then
    // (tag, permissions, id) for the owner, user 4242, group, mask, others.
    const uint8_t acl[] = {2, 0, 0, 0,  1, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                           2, 0, 4, 0, 0x92, 0x10, 0, 0, 4, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                           0x10, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const bool listed = setxattr(out_.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    struct stat before;
    ASSERT_EQ(stat(out_.c_str(), &before), 0);
    std::string error;
    auto target = OutputTarget::Prepare(out_, true, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "new");
    ASSERT_TRUE(target->Commit(&error)) << error;
    struct stat after;
    ASSERT_EQ(stat(out_.c_str(), &after), 0);
    EXPECT_EQ(ReadText(out_), "new");
    EXPECT_EQ(after.st_mode & 07777, 0750u) << std::oct << after.st_mode;
    if (root) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
    if (attributes) {
        char value[16] = {};
        EXPECT_EQ(getxattr(out_.c_str(), "user.origin", value, sizeof value), 6);
        EXPECT_STREQ(value, "camera");
    }
    if (listed) {
        uint8_t got[sizeof acl] = {};
        EXPECT_EQ(getxattr(out_.c_str(), "system.posix_acl_access", got, sizeof got),
                  ssize_t(sizeof acl));
        EXPECT_EQ(memcmp(got, acl, sizeof acl), 0);
    }
}

// With -y, an OUT that a link took the place of during the conversion is
// left alone, and the line says so (not "use -y").
TEST_P(OutputTargetTest, AnOutReplacedByALinkMeanwhileIsLeftAlone) {
    WriteText(out_, "old");
    const std::string victim = dir_ + "/victim";
    WriteText(victim, "victim");
    std::string error;
    auto target = OutputTarget::Prepare(out_, true, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "new");
    ASSERT_EQ(unlink(out_.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), out_.c_str()), 0);
    EXPECT_FALSE(target->Commit(&error));
    EXPECT_NE(error.find("was replaced by a link during the conversion"), std::string::npos)
        << error;
    target.reset();
    struct stat st;
    ASSERT_EQ(lstat(out_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadText(victim), "victim");
}

// A name longer than the folder holds is refused before anything is written.
TEST_P(OutputTargetTest, ANameTooLongIsRefusedAtOnce) {
    std::string error;
    const std::string out = dir_ + "/" + std::string(300, 'n') + ".wav";
    EXPECT_EQ(OutputTarget::Prepare(out, false, false, &error), nullptr);
    EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
    EXPECT_TRUE(scratch::ListDir(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, HiddenOutputTarget, testing::Values(false),
                         [](const auto &) { return "hidden"; });

// true means the unnamed file, matching what SetUp passes to UseUnnamedFiles.
INSTANTIATE_TEST_SUITE_P(Files, OutputTargetTest, testing::Bool(),
                         [](const auto &info) { return info.param ? "unnamed" : "hidden"; });

// A signal ignored at start (nohup) stays ignored while a temporary file is
// guarded; the others are caught and get their disposition back after.
TEST(SignalCleanup, IgnoredSignalsStayIgnored) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT,
                    SIGRTMIN}) {
        for (bool ignored : {true, false}) {
            struct sigaction before;
            sigaction(sig, nullptr, &before);
            signal(sig, ignored ? SIG_IGN : SIG_DFL);
            ArmSignalCleanup("/nonexistent/mediahost-test");
            struct sigaction armed;
            sigaction(sig, nullptr, &armed);
            if (ignored)
                EXPECT_EQ(armed.sa_handler, SIG_IGN) << strsignal(sig);
            else
                EXPECT_NE(armed.sa_handler, SIG_DFL) << strsignal(sig);
            DisarmSignalCleanup();
            struct sigaction after;
            sigaction(sig, nullptr, &after);
            EXPECT_EQ(after.sa_handler, ignored ? SIG_IGN : SIG_DFL) << strsignal(sig);
            sigaction(sig, &before, nullptr);
        }
    }
}

}  // namespace
}  // namespace mediahost
