// Without --input-format, raw picture and sound files go to the host's own
// reader and everything else to the module, by the file's first bytes, read
// through the one descriptor IN is opened with.
#include "platform/host/mediahost/inputs/input_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {
namespace {

struct FileStart {
    const char *name;
    std::string bytes;
    const char *expected;
};

void PrintTo(const FileStart &c, std::ostream *os) { *os << c.name; }

class DefaultInput : public testing::TestWithParam<FileStart> {};

TEST_P(DefaultInput, ChosenByTheFirstBytes) {
    char path[] = "/tmp/mediahost-input-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string &bytes = GetParam().bytes;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    std::string error;
    const auto in = InputFile::Open(path, &error);
    ASSERT_TRUE(in) << error;
    EXPECT_TRUE(in->IsFile());
    EXPECT_EQ(DefaultInputFormat(*in), GetParam().expected);
    unlink(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DefaultInput,
    testing::Values(
        FileStart{"Y4m", "YUV4MPEG2 W16 H8 F25:1 Ip A1:1 C420jpeg\nFRAME\n", "host"},
        FileStart{"Wave", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), "host"},
        FileStart{"QuickTime", std::string("\x00\x00\x00\x14" "ftypqt  ", 12), "qt"},
        FileStart{"RiffButNotWave", std::string("RIFF\x24\x00\x00\x00" "AVI LIST", 16), "qt"},
        FileStart{"Y4mWordWithoutItsSpace", "YUV4MPEG2\n", "qt"},
        FileStart{"CutInsideTheWaveHeader", "RIFF\x24\x00", "qt"},
        FileStart{"Empty", "", "qt"}),
    [](const testing::TestParamInfo<FileStart> &info) { return std::string(info.param.name); });

// What cannot be read is refused when it is opened, in the usual words.
TEST(InputFileOpen, MissingFilesAndFoldersAreRefused) {
    std::string error;
    EXPECT_FALSE(InputFile::Open("/nonexistent/clip.y4m", &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(InputFile::Open("/tmp", &error));
    EXPECT_EQ(error, "is a folder");
}

// A FIFO is opened without waiting for a writer and is not looked at: its
// first bytes belong to its one reader. Named, it goes to the module, which
// refuses it at once; devices are streams too.
TEST(InputFileOpen, FifosAndDevicesAreStreams) {
    char dir[] = "/tmp/mediahost-input-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/pipe.y4m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    const auto pipe = InputFile::Open(fifo, &error);
    ASSERT_TRUE(pipe) << error;
    EXPECT_TRUE(pipe->IsStream());
    EXPECT_EQ(pipe->Head(12), "");
    EXPECT_EQ(DefaultInputFormat(*pipe), "qt");
    const auto device = InputFile::Open("/dev/null", &error);
    ASSERT_TRUE(device) << error;
    EXPECT_TRUE(device->IsStream());
    unlink(fifo.c_str());
    rmdir(dir);
}

// Every reader is given the one descriptor's name, which is IN itself.
TEST(InputFileOpen, ReadersAreGivenTheSameFile) {
    char path[] = "/tmp/mediahost-input-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    const auto in = InputFile::Open(path, &error);
    ASSERT_TRUE(in) << error;
    EXPECT_EQ(in->Name(), path);
    EXPECT_EQ(in->ReadPath().rfind("/proc/self/fd/", 0), 0u) << in->ReadPath();
    struct stat named, opened;
    ASSERT_EQ(stat(path, &named), 0);
    ASSERT_EQ(stat(in->ReadPath().c_str(), &opened), 0);
    EXPECT_TRUE(in->Is(named));
    EXPECT_TRUE(in->Is(opened));
    // A file put in IN's place meanwhile is not what the readers get.
    unlink(path);
    const int other = open(path, O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(other, 0);
    close(other);
    ASSERT_EQ(stat(path, &named), 0);
    EXPECT_FALSE(in->Is(named));
    ASSERT_EQ(stat(in->ReadPath().c_str(), &opened), 0);
    EXPECT_TRUE(in->Is(opened));
    unlink(path);
}

}  // namespace
}  // namespace mediahost
