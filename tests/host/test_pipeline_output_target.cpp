// The output's temporary name, its rename on success, and refusing to touch
// an existing OUT.
#include "output_target.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

namespace mediahost {
namespace {

struct NameCase {
    const char *out;
    const char *expected;
};

// Cases print by name in test listings.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.out; }

class TemporaryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNameTest, HiddenBesideOutKeepingTheExtension) {
    EXPECT_EQ(OutputTarget::TemporaryNameFor(GetParam().out, 42), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, TemporaryNameTest,
                         testing::Values(NameCase{"out.mov", ".out.partial-42.mov"},
                                         NameCase{"a/b/clip.y4m", "a/b/.clip.partial-42.y4m"},
                                         NameCase{"noext", ".noext.partial-42"},
                                         NameCase{".hidden", "..hidden.partial-42"},
                                         NameCase{"dir.d/file", "dir.d/.file.partial-42"}));

class OutputTargetTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mediahost-target-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        out_ = dir_ + "/out.wav";
    }
    void TearDown() override { testsupport::Run("rm -rf " + testsupport::ShellQuote(dir_)); }

    static void WriteText(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string &path) {
        const auto bytes = testsupport::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static bool Exists(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    static void WriteFd(int fd, const std::string &text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::string dir_, out_;
};

TEST_F(OutputTargetTest, RefusesAnExistingOutWithoutOverwrite) {
    WriteText(out_, "precious");
    std::string error;
    EXPECT_EQ(OutputTarget::Prepare(out_, false, false, &error), nullptr);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(ReadText(out_), "precious");
    EXPECT_FALSE(Exists(OutputTarget::TemporaryNameFor(out_, getpid())));
}

TEST_F(OutputTargetTest, ReplacesOutOnlyWhenCommitted) {
    WriteText(out_, "old");
    std::string error;
    auto target = OutputTarget::Prepare(out_, true, false, &error);
    ASSERT_NE(target, nullptr) << error;
    EXPECT_EQ(target->WritePath(), OutputTarget::TemporaryNameFor(out_, getpid()));
    WriteFd(target->Fd(), "new");
    EXPECT_EQ(ReadText(out_), "old");  // not yet
    ASSERT_TRUE(target->Commit(&error)) << error;
    EXPECT_EQ(ReadText(out_), "new");
    EXPECT_FALSE(Exists(target->WritePath()));
}

TEST_F(OutputTargetTest, FailureLeavesNoTemporaryAndTheOldOut) {
    WriteText(out_, "old");
    std::string error, temp;
    {
        auto target = OutputTarget::Prepare(out_, true, false, &error);
        ASSERT_NE(target, nullptr) << error;
        temp = target->WritePath();
        WriteFd(target->Fd(), "half");
        EXPECT_TRUE(Exists(temp));
    }  // never committed
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(ReadText(out_), "old");
}

TEST_F(OutputTargetTest, NewOutAppearsOnlyAtCommit) {
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, false, &error);
    ASSERT_NE(target, nullptr) << error;
    WriteFd(target->Fd(), "data");
    EXPECT_FALSE(Exists(out_));
    ASSERT_TRUE(target->Commit(&error));
    EXPECT_EQ(ReadText(out_), "data");
}

TEST_F(OutputTargetTest, AMuxerThatWritesByNameGetsOnlyTheName) {
    std::string error;
    auto target = OutputTarget::Prepare(out_, false, true, &error);
    ASSERT_NE(target, nullptr) << error;
    EXPECT_EQ(target->Fd(), -1);
    EXPECT_FALSE(Exists(target->WritePath()));
    WriteText(target->WritePath(), "movie");
    ASSERT_TRUE(target->Commit(&error)) << error;
    EXPECT_EQ(ReadText(out_), "movie");
}

TEST_F(OutputTargetTest, RefusesAFolderEvenWithOverwrite) {
    std::string error;
    EXPECT_EQ(OutputTarget::Prepare(dir_, true, false, &error), nullptr);
    EXPECT_TRUE(Exists(dir_));
}

ino_t InodeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

TEST_F(OutputTargetTest, StandardOutputPointsAtStderrWhileWriting) {
    const ino_t stdout_before = InodeOf(STDOUT_FILENO);
    std::string error;
    {
        auto target = OutputTarget::Prepare("-", false, false, &error);
        ASSERT_NE(target, nullptr) << error;
        EXPECT_EQ(InodeOf(STDOUT_FILENO), InodeOf(STDERR_FILENO));
        EXPECT_EQ(InodeOf(target->Fd()), stdout_before);
        EXPECT_TRUE(target->Commit(&error));
    }
    EXPECT_EQ(InodeOf(STDOUT_FILENO), stdout_before);
}

}  // namespace
}  // namespace mediahost
