// Movies made from files: tracks and their kinds against ffprobe, enabled
// flags, time scales and durations, and the failures of NewMovieFromFile.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

using qtmlread::OpenMovie;

// Matches ffprobe's codec type by exact string, and whatever matches none of the three is expected
// to be time code. A fixture with a further kind of stream therefore needs its own line here
// before it joins the TrackList cases.
OSType ExpectedMediaType(const qtmlread::ProbedStream &s) {
    if (s.codecType == "video") return VideoMediaType;
    if (s.codecType == "audio") return SoundMediaType;
    if (s.codecType == "subtitle") return TextMediaType;
    return TimeCodeMediaType;  // the only data streams of these fixtures
}

// The fixture is kept as a function, so its file is asked for when the test runs and not while the
// case list is being built. Only a case outside QuickTime has to give the last field.
struct TrackListCase {
    const char *name;
    std::string (*fixture)();
    bool quickTime = true;  // enabled flags come from the file; elsewhere every track is enabled
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the struct's raw bytes.
void PrintTo(const TrackListCase &c, std::ostream *os) { *os << c.name; }

class TrackList : public ::testing::TestWithParam<TrackListCase> {};

TEST_P(TrackList, TracksAreTheStreamsInFileOrder) {
    const std::string path = GetParam().fixture();
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const auto streams = qtmlread::ProbeStreams(path);
    // Stops the test on a mismatch, because the loop below pairs each probed stream with a track
    // of the same position.
    ASSERT_EQ(GetMovieTrackCount(m.movie()), int32_t(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        // Streams count from 0 and tracks from 1, so stream 0 is compared with track 1.
        Track track = GetMovieIndTrack(m.movie(), int32_t(i + 1));
        ASSERT_NE(track, nullptr);
        Media media = GetTrackMedia(track);
        OSType type = 0;
        GetMediaHandlerDescription(media, &type, nullptr, nullptr);
        EXPECT_EQ(type, ExpectedMediaType(streams[i]));
        EXPECT_EQ(GetMediaTimeScale(media), streams[i].timeBaseDen);
        // In a QuickTime file the flag must equal ffprobe's default disposition. Elsewhere the
        // right side is true whatever the disposition: a stream that is not default gives false ||
        // !false.
        EXPECT_EQ(bool(GetTrackEnabled(track)), streams[i].isDefault || !GetParam().quickTime);
    }
    // One past the last track: with two streams this asks for track 3. The error is read straight
    // afterwards, before another call can replace it.
    EXPECT_EQ(GetMovieIndTrack(m.movie(), int32_t(streams.size() + 1)), nullptr);
    EXPECT_EQ(GetMoviesError(), badTrackIndex);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TrackList,
    ::testing::Values(TrackListCase{"h264_aac", qtmlread::H264AacMovie},
                      TrackListCase{"mpeg4_twos", qtmlread::Mpeg4TwosMovie},
                      TrackListCase{"sound_only", qtmlread::SoundOnlyMovie},
                      TrackListCase{"video_only", qtmlread::VideoOnlyMovie},
                      TrackListCase{"timecode", qtmlread::TimeCodeMovie},
                      TrackListCase{"two_sound", qtmlread::TwoSoundTracksMovie},
                      TrackListCase{"text", qtmlread::TextTrackMovie},
                      TrackListCase{"matroska", qtmlread::MatroskaFile, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadMovie, VideoMovieCountsInTheVideoTimeScale) {
    OpenMovie m(qtmlread::H264AacMovie());
    ASSERT_EQ(m.error(), noErr);
    Media video = GetTrackMedia(m.TrackOfType(VideoMediaType));
    EXPECT_EQ(GetMovieTimeScale(m.movie()), GetMediaTimeScale(video));
    // 25 frames of one second.
    EXPECT_EQ(GetMediaDuration(video), GetMediaTimeScale(video));
    // Only a lower bound, since the movie's duration also takes in the sound track, whose end need
    // not fall where the video's does.
    EXPECT_GE(GetMovieDuration(m.movie()), GetMovieTimeScale(m.movie()));
    Rect box;
    GetMovieBox(m.movie(), &box);
    EXPECT_EQ(box.right - box.left, 64);
    EXPECT_EQ(box.bottom - box.top, 48);
    // The region belongs to the caller, which is why it is disposed of below.
    RgnHandle region = GetMovieDisplayBoundsRgn(m.movie());
    EXPECT_NE(region, nullptr);
    DisposeRgn(region);
}

TEST(ReadMovie, SoundOnlyMovieHasAnEmptyBoxAndHearsItsSound) {
    OpenMovie m(qtmlread::SoundOnlyMovie());
    ASSERT_EQ(m.error(), noErr);
    Rect box = {1, 1, 1, 1};
    GetMovieBox(m.movie(), &box);
    EXPECT_EQ(box.right - box.left, 0);
    EXPECT_EQ(box.bottom - box.top, 0);
    EXPECT_EQ(GetMovieDisplayBoundsRgn(m.movie()), nullptr);
    // Without video the movie counts in the sound's sample rate, so the duration of 22050 units
    // below is exactly one second.
    EXPECT_EQ(GetMovieTimeScale(m.movie()), 22050);
    EXPECT_EQ(GetMovieDuration(m.movie()), 22050);
    // The flags decide how the third argument is read: as a characteristic here, as a media type
    // in the search after it.
    EXPECT_NE(GetMovieIndTrackType(m.movie(), 1, AudioMediaCharacteristic,
                                   movieTrackCharacteristic | movieTrackEnabledOnly),
              nullptr);
    EXPECT_EQ(GetMovieIndTrackType(m.movie(), 1, VideoMediaType, movieTrackMediaType), nullptr);
}

TEST(ReadMovie, DisabledSoundTrackIsSkippedWhenEnabledOnesAreAsked) {
    OpenMovie m(qtmlread::TwoSoundTracksMovie());
    ASSERT_EQ(m.error(), noErr);
    Track first = GetMovieIndTrack(m.movie(), 1);
    Track second = GetMovieIndTrack(m.movie(), 2);
    // The index counts matching tracks only. Asked by type alone, both tracks match and the second
    // is number 2; with enabled ones only, the first is number 1 and there is no number 2.
    EXPECT_EQ(GetMovieIndTrackType(m.movie(), 2, SoundMediaType, movieTrackMediaType), second);
    EXPECT_EQ(GetMovieIndTrackType(m.movie(), 1, AudioMediaCharacteristic,
                                   movieTrackCharacteristic | movieTrackEnabledOnly), first);
    EXPECT_EQ(GetMovieIndTrackType(m.movie(), 2, AudioMediaCharacteristic,
                                   movieTrackCharacteristic | movieTrackEnabledOnly), nullptr);
}

TEST(ReadMovie, CoverArtIsATagNotATrack) {
    const std::string path = testsupport::MakeFixture(
        "r_cover.m4a", "-f lavfi -i sine=sample_rate=22050:duration=0.5 -f lavfi -i color=red:size=16x16:d=0.04 "
                       "-map 0 -map 1 -frames:v 1 -c:a aac -c:v mjpeg -disposition:v:0 attached_pic");
    const auto streams = qtmlread::ProbeStreams(path);
    // These two checks are about the fixture: unless ffprobe sees the picture as a second,
    // attached stream, a count of one track would prove nothing.
    ASSERT_EQ(streams.size(), 2u);
    ASSERT_TRUE(streams[1].attachedPic);
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    EXPECT_EQ(GetMovieTrackCount(m.movie()), 1);
    EXPECT_EQ(GetMovieIndTrackType(m.movie(), 1, VideoMediaType, movieTrackMediaType), nullptr);
    Rect box = {1, 1, 1, 1};
    GetMovieBox(m.movie(), &box);
    EXPECT_EQ(box.right - box.left, 0);
}

TEST(ReadMovie, FilesThatAreNoMoviesFail) {
    const std::string text = testsupport::FixturePath("r_not_a_movie.mov");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the movie is opened from it.
    std::ofstream(text) << "this is not a movie at all\n";
    // The first half of a movie whose sample tables come last.
    const std::string truncated = testsupport::FixturePath("r_truncated.mov");
    {
        auto bytes = testsupport::ReadFile(qtmlread::Mpeg4TwosMovie());
        std::ofstream(truncated, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size() / 2));
    }
    for (const std::string &path : {text, truncated}) {
        SCOPED_TRACE(path);
        OpenMovie m(path);
        EXPECT_NE(m.error(), noErr);
        EXPECT_EQ(m.movie(), nullptr);
    }
}

// One sample of `media` at `time`: its bytes, or the error that came instead.
struct SampleRead {
    OSErr err;
    std::vector<uint8_t> bytes;
    // Where the following sample starts; of use only when err is noErr.
    TimeValue next;
};

// Starts from an empty handle that GetMediaSample grows to fit, and asks for at most one sample.
// The handle is disposed of on success and failure alike.
SampleRead ReadSample(Media media, TimeValue time) {
    Handle data = NewHandle(0);
    int32_t size = 0, count = 0;
    TimeValue sampleTime = 0, duration = 0;
    SampleRead r;
    r.err = GetMediaSample(media, data, 0, &size, time, &sampleTime, &duration, nullptr, nullptr, 1,
                           &count, nullptr);
    // The handle is dereferenced only after the call, because growing it may move its block. The
    // bytes are copied out before the handle goes.
    if (r.err == noErr) r.bytes.assign(*data, *data + size);
    // The duration is that of one sample: a sample at 512 lasting 512 gives 1024. A count of zero
    // still steps by one duration.
    r.next = sampleTime + duration * std::max(count, 1);
    DisposeHandle(data);
    return r;
}

TEST(ReadMovie, MovieCutShortAfterItsHeaderOpensAndReadsUpToTheCut) {
    // Sample tables first, so that the cut leaves tables promising samples
    // the file no longer holds: a download that stopped.
    const std::string whole = testsupport::MakeFixture(
        "r_faststart.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v mpeg4 -movflags faststart");
    const std::string cut = testsupport::FixturePath("r_cut_short.mov");
    auto bytes = testsupport::ReadFile(whole);
    // Multiplying comes first on purpose: 1001 bytes give 6006 / 10 = 600, whereas 6 / 10 in
    // integers would be 0.
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size() * 6 / 10));
    OpenMovie damaged(cut);
    ASSERT_EQ(damaged.error(), noErr);
    OpenMovie intact(whole);
    ASSERT_EQ(intact.error(), noErr);
    // Described as the whole movie its header describes.
    EXPECT_EQ(GetMovieDuration(damaged.movie()), GetMovieDuration(intact.movie()));
    Media cutMedia = GetTrackMedia(damaged.TrackOfType(VideoMediaType));
    Media wholeMedia = GetTrackMedia(intact.TrackOfType(VideoMediaType));
    ASSERT_EQ(GetMediaDuration(cutMedia), GetMediaDuration(wholeMedia));

    // The samples still there are the whole file's; from the first one that
    // is not, every read fails with the end of the file, none is skipped.
    size_t readable = 0, failed = 0;
    // The loop has no step of its own: t moves on by the intact file's samples, so a failed read
    // of the cut file neither stalls it nor skips a sample.
    for (TimeValue t = 0; t < GetMediaDuration(wholeMedia);) {
        const SampleRead expected = ReadSample(wholeMedia, t);
        ASSERT_EQ(expected.err, noErr);
        const SampleRead got = ReadSample(cutMedia, t);
        if (got.err == noErr) {
            // The failure count must still be zero here, which makes the readable samples one
            // unbroken run from the start.
            EXPECT_EQ(failed, 0u) << "a sample read after one that failed, at " << t;
            EXPECT_EQ(got.bytes, expected.bytes) << "at " << t;
            ++readable;
        } else {
            EXPECT_EQ(got.err, eofErr) << "at " << t;
            ++failed;
        }
        t = expected.next;
    }
    // Both counts have a floor so that the test cannot pass with a cut that fell before the
    // samples or after them; the second of video has 25 frames to share between the two.
    EXPECT_GT(readable, 5u);
    EXPECT_GT(failed, 5u);
}

TEST(ReadMovie, NewMovieFromFileNeedsAnOpenFileAndStartUp) {
    // Starts as a non-null value that is never dereferenced, so that finding null afterwards
    // proves the failed call cleared it.
    Movie movie = reinterpret_cast<Movie>(1);
    // Has to come before InitializeQTML and EnterMovies, since the error expected is the one for a
    // toolbox not yet started.
    EXPECT_EQ(NewMovieFromFile(&movie, 1, nullptr, nullptr, newMovieActive, nullptr),
              movieToolboxUninitialized);
    EXPECT_EQ(movie, nullptr);
    ASSERT_EQ(InitializeQTML(0), noErr);
    ASSERT_EQ(EnterMovies(), noErr);
    // The toolbox is running now, so what is refused is the file number, which no open call
    // returned.
    EXPECT_EQ(NewMovieFromFile(&movie, 12345, nullptr, nullptr, newMovieActive, nullptr), paramErr);
    EXPECT_EQ(GetMoviesError(), paramErr);
    // Undone in the reverse order of starting, leaving the toolbox shut down for whichever test
    // runs next.
    ExitMovies();
    TerminateQTML();
}

}  // namespace
