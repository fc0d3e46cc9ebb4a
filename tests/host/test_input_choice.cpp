// Without --input-format, raw picture and sound files go to the host's own
// reader and everything else to the module, by the file's first bytes.
#include "input_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    EXPECT_EQ(DefaultInputFormat(path), GetParam().expected);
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

TEST(DefaultInputMissing, AFileThatCannotBeReadGoesToTheModule) {
    // Opening it later is what reports the problem, in the usual words.
    EXPECT_EQ(DefaultInputFormat("/nonexistent/clip.y4m"), "qt");
}

// A FIFO is not looked at: its first bytes would be taken from the reader
// that opens it next, and with no writer the look would wait forever.
TEST(StreamOnlyInput, FifosAndDevicesAreToldFromFiles) {
    char dir[] = "/tmp/mediahost-input-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/pipe.y4m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(DefaultInputFormat(fifo), "qt");
    EXPECT_TRUE(IsStreamOnlyInput(fifo));
    EXPECT_TRUE(IsStreamOnlyInput("/dev/null"));
    EXPECT_FALSE(IsStreamOnlyInput(dir));
    EXPECT_FALSE(IsStreamOnlyInput("/nonexistent/clip.y4m"));
    const std::string file = std::string(dir) + "/clip.y4m";
    if (FILE *f = fopen(file.c_str(), "wb")) fclose(f);
    EXPECT_FALSE(IsStreamOnlyInput(file));
    unlink(file.c_str());
    unlink(fifo.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace mediahost
