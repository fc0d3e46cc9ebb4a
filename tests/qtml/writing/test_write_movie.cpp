// Movie files written through CreateMovieFile, media edits and
// AddMovieResource, read back with ffprobe and ffmpeg: sound tracks in every
// encodable format, empty movies, and the failures a user's disk can cause.
#include "tests/qtml/support/write_support.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include "quicktime/QuickTime.h"
#include "tests/common/comparing/signal_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

using wtest::NewMovie;

// GoogleTest builds a new fixture object for each test, so started_ is constructed before the
// test's body and destroyed after it.
class WriteMovie : public ::testing::Test {
protected:
    wtest::QuickTimeStarted started_;
};

// A second of a stereo chord whose channels differ.
std::vector<int16_t> Chord(uint32_t frames, int channels) {
    // Samples are interleaved by channel. The two sines peak at 9000 + 5000 = 14000, well inside
    // int16_t. The first sine's step grows with the channel, 0.031 and then 0.048 radians a frame,
    // so swapped channels would not compare equal.
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] = int16_t(
                9000 * std::sin(i * (0.031 + 0.017 * c)) + 5000 * std::sin(i * 0.0071));
    return pcm;
}

// One sound format with what ffprobe should report for it. In minSnr, 99 is not a bound but
// selects the byte-for-byte comparison; smaller values are limits the measured ratio must exceed.
struct SoundCase {
    OSType format;
    const char *name;
    const char *codec;
    const char *tag;
    double minSnr;  // 99: identical
};

TEST_F(WriteMovie, SoundTracksInEveryEncodableFormatReadBack) {
    const SoundCase cases[] = {
        {k16BitBigEndianFormat, "twos", "pcm_s16be", "twos", 99},
        {k16BitLittleEndianFormat, "sowt", "pcm_s16le", "sowt", 99},
        {kULawCompression, "ulaw", "pcm_mulaw", "ulaw", 30},
        {kALawCompression, "alaw", "pcm_alaw", "alaw", 30},
        {kIMACompression, "ima4", "adpcm_ima_qt", "ima4", 20},
    };
    const int channels = 2, rate = 22050;
    // 11125 frames fill 173 packets of 64 and part of another, so ima4 stores 174 packets, or
    // 11136 frames, the last 11 of them padding.
    const uint32_t frames = 11025 + 100;  // not a whole number of blocks or packets
    const std::vector<int16_t> pcm = Chord(frames, channels);
    for (const SoundCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = wtest::OutputPath(std::string("sound_") + c.name + ".mov");
        NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        wtest::SoundTrack sound;
        ASSERT_EQ(sound.Begin(movie.movie, c.format, channels, rate, 4096), noErr);
        // Begin sets the block size. With zero here the loop below would never advance.
        ASSERT_GT(sound.framesPerBlock, 0u);
        uint32_t done = 0;
        while (done < frames) {
            // The last block is cut to the frames that remain, so nothing past the end of pcm is
            // read.
            const uint32_t block = std::min(sound.framesPerBlock, frames - done);
            ASSERT_EQ(sound.Write(&pcm[size_t(done) * channels], block), noErr);
            done += block;
        }
        ASSERT_EQ(sound.End(), noErr);
        // ima4 stores whole packets: the last one is padded with silence.
        const uint32_t stored = c.format == kIMACompression ? (frames + 63) / 64 * 64 : frames;
        EXPECT_EQ(GetMediaDuration(sound.media), TimeValue(stored));
        EXPECT_EQ(GetMediaTimeScale(sound.media), rate);
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);

        auto stream = ffref::Probe(path, "a:0");
        EXPECT_EQ(stream["codec_name"], c.codec);
        EXPECT_EQ(stream["codec_tag_string"], c.tag);
        EXPECT_EQ(stream["sample_rate"], std::to_string(rate));
        EXPECT_EQ(stream["channels"], std::to_string(channels));
        // The time base is one sample frame, so this duration is directly the number of stored
        // frames.
        EXPECT_EQ(stream["duration_ts"], std::to_string(stored));
        EXPECT_EQ(stream["time_base"], "1/" + std::to_string(rate));

        const std::vector<uint8_t> decoded = ffref::Decode(path, "a:0", "s16le");
        EXPECT_EQ(decoded.size(), size_t(stored) * channels * 2);
        if (c.minSnr == 99) {
            // The size is asserted first because memcmp reads the whole length of pcm from the
            // decoded buffer.
            ASSERT_GE(decoded.size(), pcm.size() * 2);
            EXPECT_EQ(std::memcmp(decoded.data(), pcm.data(), pcm.size() * 2), 0);
        } else {
            ASSERT_GE(decoded.size(), pcm.size() * 2);
            EXPECT_GT(compare::SoundSnr(compare::Samples16le(decoded), pcm), c.minSnr);
        }
    }
}

TEST_F(WriteMovie, MovieWithoutSamplesIsStillAMovie) {
    // No tracks at all, and a track whose media never got a sample.
    for (bool withTrack : {false, true}) {
        const std::string path = wtest::OutputPath(withTrack ? "empty_track.mov" : "empty.mov");
        NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << "the file exists from its creation on";
        if (withTrack) {
            wtest::SoundTrack sound;
            ASSERT_EQ(sound.Begin(movie.movie, k16BitBigEndianFormat, 2, 44100, 4096), noErr);
            // Ending a track that never got a sample must succeed and leave its media at duration
            // 0.
            ASSERT_EQ(sound.End(), noErr);
            EXPECT_EQ(GetMediaDuration(sound.media), 0);
        }
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);
        std::string out;
        EXPECT_EQ(testsupport::Run("ffprobe -v error -show_format " + testsupport::ShellQuote(path),
                                   &out),
                  0)
            << out;
        // For QuickTime files ffprobe prints a list of format names that begins with mov, so only
        // the start is matched.
        EXPECT_NE(out.find("format_name=mov"), std::string::npos) << out;
    }
}

TEST_F(WriteMovie, AnExistingFileIsReplaced) {
    const std::string path = wtest::OutputPath("replaced.mov");
    // The stream closes at the end of the statement, before the movie is created. The old file is
    // 100000 bytes, far more than an empty movie needs, so leftover content would show in the size
    // checked below.
    std::ofstream(path) << std::string(100000, 'x');
    NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 100000);
    EXPECT_EQ(ffref::StreamCount(path), 0);
}

TEST_F(WriteMovie, FilesThatCannotBeWrittenReportQuickTimeErrors) {
    // The first path fails on a missing folder, the second on a kernel file system that does not
    // let files be created. Each must give its own error code.
    struct Case {
        std::string path;
        OSErr expected;
    } cases[] = {
        {testsupport::FixturePath("no_such_folder/movie.mov"), dirNFErr},
        {"/sys/w_movie.mov", permErr},  // refused even to root
    };
    for (const Case &c : cases) {
        NewMovie movie;
        EXPECT_EQ(wtest::CreateMovie(c.path, movie), c.expected) << c.path;
        // A failed creation must leave both outputs empty. The loop relies on that, as it closes
        // and disposes of nothing.
        EXPECT_EQ(movie.movie, nullptr);
        EXPECT_EQ(movie.refNum, 0);
    }
}

TEST_F(WriteMovie, AFullDiskIsReportedNotHidden) {
    NewMovie movie;
    // On Linux /dev/full opens normally but fails every write with "no space left", so creation
    // succeeds and the error can only come later.
    ASSERT_EQ(wtest::CreateMovie("/dev/full", movie), noErr);
    wtest::SoundTrack sound;
    ASSERT_EQ(sound.Begin(movie.movie, k16BitBigEndianFormat, 2, 44100, 4096), noErr);
    const std::vector<int16_t> pcm = Chord(sound.framesPerBlock, 2);
    // The data is buffered, so the failure shows at some write or at the end.
    OSErr first = noErr;
    // The loop stops at the first error, and 64 blocks is the most it tries. End is called only if
    // all of them were accepted.
    for (int i = 0; i < 64 && first == noErr; ++i) first = sound.Write(pcm.data(), sound.framesPerBlock);
    if (first == noErr) first = sound.End();
    int16_t resId = movieInDataForkResID;
    // Called directly instead of through FinishMovie, because failure is the expected result. The
    // file and the movie are then released by hand below.
    const OSErr finish = AddMovieResource(movie.movie, movie.refNum, &resId, nullptr);
    // Buffering decides which call meets the full disk, so either may carry dskFulErr. The last
    // call must fail in both cases, or a caller would take the movie for complete.
    EXPECT_TRUE(first == dskFulErr || finish == dskFulErr) << first << " " << finish;
    EXPECT_NE(finish, noErr);
    CloseMovieFile(movie.refNum);
    DisposeMovie(movie.movie);
}

TEST_F(WriteMovie, SamplesAreCheckedAgainstTheirHandleAndDescription) {
    const std::string path = wtest::OutputPath("checked.mov");
    NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    Track track = NewMovieTrack(movie.movie, 0, 0, kFullVolume);
    Media media = NewTrackMedia(track, SoundMediaType, 8000, nullptr, 0);
    ASSERT_NE(media, nullptr);
    // The samples are mono and 16 bits wide, so 400 bytes hold exactly 200 of them.
    Handle data = NewHandleClear(400);
    Handle desc = wtest::NewMonoPcmDescription(8000);
    auto descH = reinterpret_cast<SampleDescriptionHandle>(desc);
    // Not in edit mode yet.
    EXPECT_NE(AddMediaSample(media, data, 0, 400, 1, descH, 200, 0, nullptr), noErr);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    // More bytes than the handle holds; a size that is not the samples'.
    EXPECT_EQ(AddMediaSample(media, data, 2, 400, 1, descH, 200, 0, nullptr), paramErr);
    // 100 samples take 200 bytes, not 400. The call before it asks for 400 bytes from offset 2,
    // which would end at 402 in a 400-byte handle.
    EXPECT_EQ(AddMediaSample(media, data, 0, 400, 1, descH, 100, 0, nullptr), paramErr);
    // Refused calls must add nothing, so the first accepted sample below still starts at 0.
    EXPECT_EQ(GetMediaDuration(media), 0);
    TimeValue at = -1;
    ASSERT_EQ(AddMediaSample(media, data, 0, 400, 1, descH, 200, 0, &at), noErr);
    EXPECT_EQ(at, 0);
    // Takes the handle's second half, 200 bytes or 100 samples. It starts where the first 200
    // samples ended, which brings the media to 300.
    ASSERT_EQ(AddMediaSample(media, data, 200, 200, 1, descH, 100, 0, &at), noErr);
    EXPECT_EQ(at, 200);
    EXPECT_EQ(GetMediaDuration(media), 300);
    ASSERT_EQ(EndMediaEdits(media), noErr);
    // Edits go in order from the track's start: not after a gap.
    EXPECT_NE(InsertMediaIntoTrack(track, 100, 0, 300, 0x10000), noErr);
    // The same 300 units are accepted at the track's start, so the refusal above came from the gap
    // alone.
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 300, 0x10000), noErr);
    ASSERT_EQ(wtest::FinishMovie(movie), noErr);
    DisposeHandle(data);
    DisposeHandle(desc);
    EXPECT_EQ(ffref::Probe(path, "a:0")["duration_ts"], "300");
}

TEST_F(WriteMovie, ClosingWithoutTheMovieResourceDoesNotCrash) {
    const std::string path = wtest::OutputPath("unfinished.mov");
    NewMovie movie;
    ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::SoundTrack sound;
    ASSERT_EQ(sound.Begin(movie.movie, k16BitLittleEndianFormat, 1, 8000, 2000), noErr);
    const std::vector<int16_t> pcm = Chord(sound.framesPerBlock, 1);
    ASSERT_EQ(sound.Write(pcm.data(), sound.framesPerBlock), noErr);
    // The file is closed while the media is still being edited and before any movie resource was
    // added.
    EXPECT_EQ(CloseMovieFile(movie.refNum), noErr);
    // The file is gone from under the movie: no more samples, no resource.
    EXPECT_NE(sound.Write(pcm.data(), sound.framesPerBlock), noErr);
    EXPECT_NE(AddMovieResource(movie.movie, movie.refNum, nullptr, nullptr), noErr);
    // Closing the file does not dispose of the movie, which still needs its own call.
    DisposeMovie(movie.movie);
}

TEST_F(WriteMovie, CallsFailWhileNotStarted) {
    // The fixture has already started the services, so they are shut down here, in the reverse of
    // the order used to restart them below.
    ExitMovies();
    TerminateQTML();
    FSSpec fsSpec = {};
    std::strcpy(fsSpec.nativePath, "/tmp/w_never.mov");
    int16_t ref = 5;
    // A non-null start value, so that the null check below proves the failing call cleared it. The
    // pointer is never followed.
    Movie movie = reinterpret_cast<Movie>(1);
    EXPECT_EQ(CreateMovieFile(&fsSpec, 0, smCurrentScript, createMovieFileDontCreateResFile, &ref,
                              &movie),
              movieToolboxUninitialized);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType), nullptr);
    // Started again so that the fixture's started_ is destroyed with the services running, as in
    // the other tests.
    InitializeQTML(0);
    EnterMovies();
}

}  // namespace
