// Opening and closing movies: the movie-wide description, the failure
// messages, and that every open, failed or not, leaves the services' start-up
// counts as it found them.
#include "tests/reader/reader_movies.h"

#include "platform/qtml/qtml_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fstream>

#include <ostream>
#include <string>
#include <vector>

namespace {

using readertest::DescribedMovie;
using testsupport::FixturePath;

struct Counts {
    int32_t initialize = QTMLTestInitializeCount();
    int32_t enter = QTMLTestEnterCount();
};

void ExpectCountsBack(const Counts &before) {
    EXPECT_EQ(QTMLTestInitializeCount(), before.initialize);
    EXPECT_EQ(QTMLTestEnterCount(), before.enter);
}

TEST(OpenMovie, DescribesAMovieWithVideoAndSound) {
    const Counts before;
    {
        DescribedMovie movie(readertest::AvMovie());
        ASSERT_TRUE(movie.opened);
        EXPECT_EQ(movie.info.width, 64);
        EXPECT_EQ(movie.info.height, 48);
        EXPECT_NE(movie.info.hasAudio, 0);
        EXPECT_EQ(movie.info.trackCount, 2);
        EXPECT_GT(movie.info.duration, 0);
    }
    ExpectCountsBack(before);
}

TEST(OpenMovie, SoundOnlyMovieHasAnEmptyBox) {
    DescribedMovie movie(readertest::SoundOnlyMovie());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.info.width, 0);
    EXPECT_EQ(movie.info.height, 0);
    EXPECT_NE(movie.info.hasAudio, 0);
    EXPECT_EQ(movie.info.trackCount, 1);
}

TEST(OpenMovie, VideoOnlyMovieHasNoAudio) {
    DescribedMovie movie(testsupport::MakeFixture(
        "reader_video_only.mov", "-f lavfi -i testsrc=size=32x16:rate=10 -t 0.3 -c:v mpeg4"));
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.info.hasAudio, 0);
    EXPECT_EQ(movie.info.width, 32);
    EXPECT_EQ(movie.info.height, 16);
}

struct FailureCase {
    std::string name;
    std::string path;
    OSErr initializeErr, enterErr;
    std::string message;

    friend void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }
};

class OpenFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailure, PrintsItsLineAndReleasesWhatItStarted) {
    const FailureCase &c = GetParam();
    const Counts before;
    CQTReader reader;
    QTMLTestSetStartupFailure(c.initializeErr, c.enterErr);
    testing::internal::CaptureStdout();
    const int result = reader.OpenMovie(c.path.c_str());
    const std::string printed = testing::internal::GetCapturedStdout();
    QTMLTestSetStartupFailure(0, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, c.message);
    EXPECT_NE(reader.lastError, noErr);
    ExpectCountsBack(before);
}

// Written whole under another name first: every test process makes it, and
// one may be reading it while another writes.
std::string NotAMovie() {
    const std::string path = FixturePath("reader_text_file.mov");
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    std::ofstream(temp) << "plain text, no movie in here\n";
    rename(temp.c_str(), path.c_str());
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        FailureCase{"not_installed", FixturePath("reader_sound_only.mov"), qtmlDllLoadErr, 0,
                    "QuickTime is not installed on this computer. Exiting.\n"},
        FailureCase{"enter_fails", FixturePath("reader_sound_only.mov"), 0,
                    movieToolboxUninitialized, "Could not initialize QuickTime. Exiting.\n"},
        FailureCase{"missing_file", FixturePath("reader_no_such_file.mov"), 0, 0,
                    "OpenMovieFile error.\n"},
        FailureCase{"not_a_movie", NotAMovie(), 0, 0, "NewMovieFromFile error.\n"}),
    [](const auto &info) { return info.param.name; });

TEST(OpenMovie, PathLongerThan255BytesOpens) {
    std::string dir = FixturePath("reader_long_path");
    mkdir(dir.c_str(), 0755);
    while (dir.size() < 300) {
        dir += "/" + std::string(60, 'd');
        mkdir(dir.c_str(), 0755);
    }
    const std::string path = dir + "/movie.mov";
    const std::vector<uint8_t> bytes = testsupport::ReadFile(readertest::SoundOnlyMovie());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_GT(path.size(), 255u);
    DescribedMovie movie(path);
    EXPECT_TRUE(movie.opened);
    EXPECT_EQ(movie.info.trackCount, 1);
}

TEST(OpenMovie, ReadOnlyFileOpens) {
    const std::string path = FixturePath("reader_read_only.mov");
    const std::vector<uint8_t> bytes = testsupport::ReadFile(readertest::SoundOnlyMovie());
    chmod(path.c_str(), 0644);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    chmod(path.c_str(), 0444);
    testing::internal::CaptureStdout();
    DescribedMovie movie(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(movie.opened);
}

// The access modes of this process's descriptors open on `path`.
std::vector<int> AccessModesOn(const std::string &path) {
    std::vector<int> modes;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds) return modes;
    while (const dirent *entry = readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, size_t(n)) != path) continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0) modes.push_back(int(std::stol(line.substr(6), nullptr, 8)) & O_ACCMODE);
    }
    closedir(fds);
    return modes;
}

// Reading needs no write access: a file the reader could write is opened
// for reading only (a write-close event, a broken read lease and a block
// device opened for writing are what asking for more would cost).
TEST(OpenMovie, OpensAWritableFileForReadingOnly) {
    const std::string path = FixturePath("reader_writable.mov");
    const std::vector<uint8_t> bytes = testsupport::ReadFile(readertest::SoundOnlyMovie());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    chmod(path.c_str(), 0644);
    char *real = realpath(path.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string resolved = real;
    free(real);
    CQTReader reader;
    ASSERT_EQ(reader.OpenMovie(path.c_str()), 0);
    const std::vector<int> modes = AccessModesOn(resolved);
    EXPECT_FALSE(modes.empty()) << "no descriptor open on " << resolved;
    for (int mode : modes) EXPECT_EQ(mode, O_RDONLY);
    reader.CloseMovie();
}

TEST(OpenMovie, RecordedErrorBlocksTheDescriptionUntilTheNextOpen) {
    CQTReader reader;
    ASSERT_EQ(reader.OpenMovie(readertest::SoundOnlyMovie().c_str()), 0);
    reader.lastError = invalidTrack;
    QTMovieInfo info{};
    info.width = 77;
    EXPECT_EQ(reader.GetMovieInfo(&info), -1);
    EXPECT_EQ(info.width, 77) << "a refused call leaves the record alone";
    QTTrackInfo track{};
    EXPECT_EQ(reader.GetTrackInfo(&track, 1), -1);
    reader.CloseMovie();
    ASSERT_EQ(reader.OpenMovie(readertest::SoundOnlyMovie().c_str()), 0);
    EXPECT_EQ(reader.GetMovieInfo(&info), 0);
    reader.CloseMovie();
}

TEST(OpenMovie, ReopeningAnOpenReaderClosesTheFirstMovie) {
    const Counts before;
    {
        CQTReader reader;
        ASSERT_EQ(reader.OpenMovie(readertest::SoundOnlyMovie().c_str()), 0);
        ASSERT_EQ(reader.OpenMovie(readertest::AvMovie().c_str()), 0);
        QTMovieInfo info{};
        ASSERT_EQ(reader.GetMovieInfo(&info), 0);
        EXPECT_EQ(info.trackCount, 2);
        reader.CloseMovie();
    }
    ExpectCountsBack(before);
}

}  // namespace
