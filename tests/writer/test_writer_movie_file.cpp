// Creating and completing movie files through the QuickTime stand-in.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/writer/writer_movies.h"

#include "tests/common/fixtures/movie_checks.h"
#include "platform/qtml/qtml_testing.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using writertest::CurrentStartupCounts;

TEST(WriterMovieFile, StartUpFailuresPrintTheirLineAndGiveEverythingBack) {
    struct Case {
        OSErr initializeErr, enterErr;
        const char *message;
    } cases[] = {
        {qtmlDllLoadErr, noErr, "QuickTime is not installed on this computer. Exiting.\n"},
        {noErr, movieToolboxUninitialized, "Could not initialize QuickTime. Exiting.\n"},
    };
    scratch::Folder dir("startup");
    for (const auto &c : cases) {
        const auto before = CurrentStartupCounts();
        CQTWriter writer;
        QTMLTestSetStartupFailure(c.initializeErr, c.enterErr);
        CaptureStdout();
        const int result = writer.CreateMovie(dir.File("never.mov").c_str());
        const std::string printed = GetCapturedStdout();
        QTMLTestSetStartupFailure(noErr, noErr);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(printed, c.message);
        EXPECT_NE(writer.lastError, noErr);
        EXPECT_EQ(CurrentStartupCounts(), before);
        EXPECT_EQ(writer.FinishMovie(), 0);
        EXPECT_EQ(CurrentStartupCounts(), before);
    }
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

// One picture into a movie of its own, completed.
void WriteOnePictureMovie(CQTWriter &writer, const std::string &path) {
    writertest::DescribeVideo(writer, {});
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, 0)), 0);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    EXPECT_EQ(writer.FinishMovie(), 0);
}

// The host shows the size of the last movie until the next one is made; a
// create that fails changes neither that nor where the next movie goes.
TEST(WriterMovieFile, AFailedCreateKeepsTheByteCountAndTheNextMovieGoesWhereAsked) {
    scratch::Folder dir("failed");
    CQTWriter writer;
    WriteOnePictureMovie(writer, dir.File("first.mov"));
    const int64_t written = writer.bytesWritten;
    EXPECT_GT(written, 0);
    const auto before = CurrentStartupCounts();
    CaptureStdout();
    const int result = writer.CreateMovie("/nonexistent-folder/x/movie.mov");
    EXPECT_EQ(GetCapturedStdout(), "create file error. Exiting.\n");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(writer.bytesWritten, written);
    EXPECT_EQ(CurrentStartupCounts(), before);
    EXPECT_EQ(writer.FinishMovie(), 0);  // nothing is held to finish
    EXPECT_EQ(CurrentStartupCounts(), before);

    WriteOnePictureMovie(writer, dir.File("next.mov"));
    EXPECT_EQ(CurrentStartupCounts(), before);
    EXPECT_EQ(scratch::ListDir(dir.path()).size(), 2u);
    EXPECT_EQ(ffref::StreamSummary(dir.File("next.mov")), "video 64x48, 1 pictures over 24 of 1/600");
}

// The start-up count is shared with the reader: finishing after a failed
// create must not give back a start-up the writer does not hold.
TEST(WriterMovieFile, FinishAfterAFailedCreateLeavesOtherStartUpsAlone) {
    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
    const auto held = CurrentStartupCounts();

    CQTWriter writer;
    CaptureStdout();
    EXPECT_EQ(writer.CreateMovie("/nonexistent-folder/movie.mov"), -1);
    EXPECT_EQ(writer.FinishMovie(), 0);
    GetCapturedStdout();
    EXPECT_EQ(CurrentStartupCounts(), held);

    ExitMovies();
    TerminateQTML();
}

TEST(WriterMovieFile, AnEmptyMovieIsCompletedAndItsStartUpGivenBack) {
    scratch::Folder dir("empty");
    const std::string path = dir.File("empty.mov");
    const auto before = CurrentStartupCounts();
    CQTWriter writer;
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    EXPECT_EQ(writer.bytesWritten, 0);
    EXPECT_NE(CurrentStartupCounts(), before);
    EXPECT_EQ(writer.FinishMovie(), 0);
    EXPECT_EQ(CurrentStartupCounts(), before);
    EXPECT_EQ(ffref::StreamSummary(path), "no stream");
    // Once complete, nothing of it is held: a second finish gives back no
    // start-up and leaves the file as it is.
    const auto bytes = testsupport::ReadFile(path);
    EXPECT_EQ(writer.FinishMovie(), 0);
    EXPECT_EQ(CurrentStartupCounts(), before);
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
}

// With the movie resource first, the media data go into a file beside the
// one named until the finish flattens the movie into it: then only the named
// file is left, its movie atom before its media data. Flattening into a
// folder that has gone fails the finish with its line.
TEST(WriterMovieFile, TheMovieResourceFirstIsFlattenedIntoTheNamedFile) {
    scratch::Folder dir("flatten");
    const std::string path = dir.File("first.mov");
    const auto before = CurrentStartupCounts();
    CQTWriter writer;
    writer.SetMovieResourceFirst(true);
    writertest::DescribeVideo(writer, {});
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, i)), 0);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    EXPECT_FALSE(movies::FileExists(path)) << "the named file is made at the finish";
    EXPECT_EQ(scratch::ListDir(dir.path()).size(), 1u);
    EXPECT_EQ(writer.FinishMovie(), 0);
    EXPECT_EQ(CurrentStartupCounts(), before);
    EXPECT_EQ(scratch::ListDir(dir.path()), std::vector<std::string>{"first.mov"});
    const auto bytes = testsupport::ReadFile(path);
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
    const size_t typeSize = size_t(bytes[3]);
    EXPECT_EQ(std::string(bytes.begin() + long(typeSize) + 4, bytes.begin() + long(typeSize) + 8),
              "moov");
    EXPECT_EQ(ffref::FrameChecksums(path).size(), 3u);

    // The next movie is written as before unless asked again.
    writer.SetMovieResourceFirst(false);
    const std::string plain = dir.File("plain.mov");
    ASSERT_EQ(writer.CreateMovie(plain.c_str()), 0);
    EXPECT_TRUE(movies::FileExists(plain));
    EXPECT_EQ(writer.FinishMovie(), 0);

    const std::string gone = dir.File("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    writer.SetMovieResourceFirst(true);
    ASSERT_EQ(writer.CreateMovie((gone + "/lost.mov").c_str()), 0);
    ASSERT_EQ(testsupport::Run("mv " + testsupport::ShellQuote(gone) + " " +
                               testsupport::ShellQuote(dir.File("moved"))),
              0);
    CaptureStdout();
    EXPECT_EQ(writer.FinishMovie(), -1);
    EXPECT_EQ(GetCapturedStdout(), "FlattenMovieData error");
    EXPECT_EQ(CurrentStartupCounts(), before);
}

// A movie whose writing was abandoned is completed by the next create, not
// left open with its start-up held.
TEST(WriterMovieFile, CreatingAgainCompletesAnAbandonedMovie) {
    scratch::Folder dir("abandoned");
    const auto before = CurrentStartupCounts();
    CQTWriter writer;
    writertest::DescribeVideo(writer, {});
    ASSERT_EQ(writer.CreateMovie(dir.File("abandoned.mov").c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, 0)), 0);
    // No end and no finish: the host gave up on this movie.
    ASSERT_EQ(writer.CreateMovie(dir.File("next.mov").c_str()), 0);
    EXPECT_EQ(writer.FinishMovie(), 0);
    EXPECT_EQ(CurrentStartupCounts(), before);
    EXPECT_EQ(ffref::StreamSummary(dir.File("abandoned.mov")),
              "video 64x48, 1 pictures over 24 of 1/600");
    // The pictures of the abandoned sequence are not carried into the next.
    WriteOnePictureMovie(writer, dir.File("third.mov"));
    EXPECT_EQ(ffref::StreamSummary(dir.File("third.mov")), "video 64x48, 1 pictures over 24 of 1/600");
    EXPECT_EQ(CurrentStartupCounts(), before);
}

// Paths of 255 bytes go through a Str255; longer ones are named natively and
// written where they were asked for, not at a truncated name.
TEST(WriterMovieFile, PathsOfAnyLengthAreWrittenWhereTheyWereAskedFor) {
    scratch::Folder dir("paths");
    for (size_t length : {size_t(255), size_t(256), size_t(600)}) {
        std::string folder = dir.path();
        while (folder.size() + 60 < length) {
            folder += "/" + std::string(50, 'd');
            mkdir(folder.c_str(), 0755);
        }
        const std::string prefix = folder + "/";
        const size_t nameLength = length - prefix.size();
        ASSERT_GT(nameLength, 4u);
        const std::string path = prefix + std::string(nameLength - 4, 'm') + ".mov";
        ASSERT_EQ(path.size(), length);

        CQTWriter writer;
        writertest::DescribeVideo(writer, {});
        ASSERT_EQ(writer.CreateMovie(path.c_str()), 0) << length;
        ASSERT_EQ(writer.BeginVideoSequence(), 0);
        EXPECT_EQ(writertest::WritePicture(writer, movies::MakeI420(64, 48, 1)), 0);
        EXPECT_EQ(writer.EndVideoSequence(), 0);
        EXPECT_EQ(writer.FinishMovie(), 0);
        const auto streams = ffref::ProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u) << length;
        EXPECT_EQ(streams[0].frames, 1);
    }
}

}  // namespace
