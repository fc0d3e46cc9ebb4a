// Replacing OUT, and the links around it: a link to a file written through,
// a link to nothing refused, names planted or swapped by someone who can
// write the folder never followed, and what of the old file -y keeps.
#include "platform/host/mediahost/outputs/output_target.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"
#include "tests/host/outputs/output_target_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// With -y a link to a file is written through: the file is replaced with
// its permission bits, and the link stays a link. Without -y it is refused.
TEST_P(OutputTargetTest, ALinkToAFileIsWrittenThroughWhenReplacing) {
    const std::string target = dir_ + "/target.wav", link = dir_ + "/link.wav";
    WriteText(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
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
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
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
    EXPECT_EQ(scratch::ListDir(dir_), std::vector<std::string>{"link.wav"});
}

TEST_P(OutputTargetTest, AnOutThatAppearsMeanwhileIsNotReplacedWithoutOverwrite) {
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "ours");
    WriteText(out_, "theirs");
    EXPECT_FALSE(target->Commit(&error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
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
    for (const std::string &name : planted) ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    for (bool overwrite : {false, true}) {
        std::string error;
        auto target = OutputTarget::Prepare(out_, overwrite, false, &error);
        ASSERT_NE(target, nullptr) << error;
        WriteFd(target->Fd(), overwrite ? "second" : "first");
        ASSERT_TRUE(target->Commit(&error)) << error;
    }
    struct stat st;
    ASSERT_EQ(lstat(out_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadText(out_), "second");
    EXPECT_EQ(ReadText(victim), "victim");
}

TEST_P(OutputTargetTest, OverwriteKeepsThePermissionBitsOfOut) {
    for (mode_t mode : {0600, 0640, 0755}) {
        WriteText(out_, "old");
        ASSERT_EQ(chmod(out_.c_str(), mode), 0);
        std::string error;
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        WriteFd(target->Fd(), "new");
        ASSERT_TRUE(target->Commit(&error)) << error;
        struct stat st;
        ASSERT_EQ(stat(out_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ReadText(out_), "new");
    }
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

INSTANTIATE_TEST_SUITE_P(Files, HiddenOutputTarget, testing::Values(false),
                         [](const auto &) { return "hidden"; });

}  // namespace
}  // namespace mediahost
