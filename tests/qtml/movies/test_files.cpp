// Pascal strings, FSSpec records (also for paths longer than 255 bytes),
// OpenMovieFile with the operating system's permissions, and the movie made
// from the file it opened, whatever its name stands for since.
#include "tests/qtml/support/movie_fixtures.h"
#include "quicktime/QuickTime.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeQTML(0), noErr);
        ASSERT_EQ(EnterMovies(), noErr);
    }
    void TearDown() override {
        ExitMovies();
        TerminateQTML();
    }

    static std::string MakeFile(const std::string &name) {
        const std::string path = testsupport::FixturePath(name);
        std::ofstream(path) << "not a movie";
        return path;
    }
};

TEST(PascalStrings, ConvertInPlaceAndCapAt255) {
    char text[300] = "movie.mov";
    StringPtr p = c2pstr(text);
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(std::memcmp(p + 1, "movie.mov", 9), 0);
    EXPECT_STREQ(p2cstr(p), "movie.mov");

    std::memset(text, 'x', 299);
    text[299] = '\0';
    EXPECT_EQ(c2pstr(text)[0], 255);
}

TEST_F(Files, MakeSpecFromPascalPath) {
    const std::string path = MakeFile("files_spec.bin");
    char name[256];
    std::strcpy(name, path.c_str());
    FSSpec fsSpec;
    EXPECT_EQ(FSMakeFSSpec(0, 0, c2pstr(name), &fsSpec), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(fsSpec.name) + 1, fsSpec.name[0]), path);

    char missing[256];
    std::strcpy(missing, (path + ".missing").c_str());
    EXPECT_EQ(FSMakeFSSpec(0, 0, c2pstr(missing), &fsSpec), fnfErr);
    int16_t ref = 0;
    EXPECT_EQ(OpenMovieFile(&fsSpec, &ref, fsRdPerm), fnfErr);
    EXPECT_EQ(ref, -1);
}

TEST_F(Files, LongNativePathOpens) {
    // A directory chain that makes the path longer than a Str255 holds.
    std::string dir = testsupport::FixturePath("long_path");
    mkdir(dir.c_str(), 0755);
    while (dir.size() < 300) {
        dir += "/" + std::string(60, 'd');
        mkdir(dir.c_str(), 0755);
    }
    const std::string path = dir + "/file.mov";
    std::ofstream(path) << "x";

    FSSpec fsSpec;
    ASSERT_EQ(NativePathNameToFSSpec(path.c_str(), &fsSpec, 0), noErr);
    int16_t ref = -1;
    ASSERT_EQ(OpenMovieFile(&fsSpec, &ref, fsRdPerm), noErr);
    EXPECT_GT(ref, 0);
    EXPECT_EQ(CloseMovieFile(ref), noErr);
    EXPECT_NE(CloseMovieFile(ref), noErr);  // already closed

    std::string tooLong(QT_NATIVE_PATH_MAX, 'a');
    EXPECT_EQ(NativePathNameToFSSpec(tooLong.c_str(), &fsSpec, 0), bdNamErr);
}

// 0 when read-write access is refused and read-only access works.
int CheckWriteProtectedOpen(const std::string &path) {
    FSSpec fsSpec;
    if (NativePathNameToFSSpec(path.c_str(), &fsSpec, 0) != noErr) return 1;
    int16_t ref = -1;
    if (OpenMovieFile(&fsSpec, &ref, fsRdWrPerm) == noErr || ref != -1) return 2;
    if (OpenMovieFile(&fsSpec, &ref, fsRdPerm) != noErr) return 3;
    return CloseMovieFile(ref) == noErr ? 0 : 4;
}

TEST_F(Files, WriteProtectedFileOpensReadOnlyOnly) {
    const std::string path = MakeFile("files_readonly.bin");
    chmod(path.c_str(), 0444);
    if (geteuid() != 0) {
        EXPECT_EQ(CheckWriteProtectedOpen(path), 0);
    } else {
        // Root ignores file permissions: check as an ordinary user, on a copy
        // in a folder that user can reach (the build tree may lie in one it
        // cannot enter).
        char folder[] = "/tmp/qtml-readonly-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        chmod(folder, 0755);
        const std::string reachable = std::string(folder) + "/files_readonly.bin";
        {
            std::ofstream out(reachable, std::ios::binary);
            out << "not a movie, only a file";
        }
        chmod(reachable.c_str(), 0444);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
            _exit(CheckWriteProtectedOpen(reachable));
        }
        int status = 0;
        const pid_t waited = waitpid(child, &status, 0);
        unlink(reachable.c_str());
        rmdir(folder);
        ASSERT_EQ(waited, child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    chmod(path.c_str(), 0644);
}

// NewMovieFromFile reads the file OpenMovieFile opened: a file renamed over
// its name in between (a download finishing, an editor saving) is not read,
// neither its index nor its samples.
TEST_F(Files, TheMovieIsMadeFromTheOpenedFile) {
    const std::string path = testsupport::FixturePath("files_replaced.mov");
    const std::string other = path + ".other";
    ASSERT_EQ(testsupport::Run("cp " + testsupport::ShellQuote(qtmlread::Mpeg4TwosMovie()) + " " +
                               testsupport::ShellQuote(path)),
              0);
    ASSERT_EQ(testsupport::Run("cp " + testsupport::ShellQuote(qtmlread::SoundOnlyMovie()) + " " +
                               testsupport::ShellQuote(other)),
              0);
    FSSpec fsSpec;
    ASSERT_EQ(NativePathNameToFSSpec(path.c_str(), &fsSpec, 0), noErr);
    int16_t ref = -1;
    ASSERT_EQ(OpenMovieFile(&fsSpec, &ref, fsRdPerm), noErr);
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);

    Movie movie = nullptr;
    int16_t resId = 0;
    ASSERT_EQ(NewMovieFromFile(&movie, ref, &resId, nullptr, newMovieActive, nullptr), noErr);
    // The opened movie's two tracks and its pictures, not the sound alone.
    EXPECT_EQ(GetMovieTrackCount(movie), 2);
    Rect box;
    GetMovieBox(movie, &box);
    EXPECT_EQ(box.right - box.left, 64);
    // Its samples come from that file too, also once the file is closed.
    EXPECT_EQ(CloseMovieFile(ref), noErr);
    Track video = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    ASSERT_NE(video, nullptr);
    Media media = GetTrackMedia(video);
    Handle data = NewHandle(0);
    TimeValue sampleTime = 0, duration = 0;
    int32_t size = 0;
    EXPECT_EQ(GetMediaSample(media, data, 0, &size, 0, &sampleTime, &duration, nullptr, nullptr, 1,
                             nullptr, nullptr),
              noErr);
    EXPECT_GT(size, 0);
    DisposeHandle(data);
    DisposeMovie(movie);
    unlink(path.c_str());
}

}  // namespace
