// Video tracks: frame counts and interesting times against ffprobe's frame
// times, the first sample and its image description, and drawing every frame
// into a '2vuy' world, converted back to I420, against ffmpeg's decode.
#include "tests/qtml/support/drawing_checks.h"
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Runs three tests over a table of fixture movies that differ in codec, pixel format and edits,
// and one more test on a file with two video tracks. The table at the end gives each movie a
// function that makes it, the codec type its description must carry, and whether drawing must
// match ffmpeg byte for byte. Expected times come from ffprobe and expected pixels from ffmpeg,
// both reading the path the movie was opened from. Pictures in the table's movies must measure
// kWidth by kHeight.
constexpr int kWidth = 64, kHeight = 48;

struct VideoCase {
    const char *name;
    // A function and not a path, so the file is made when a test asks for it, not while the table
    // is being built.
    std::string (*fixture)();
    OSType codec;
    bool exact;  // 8-bit 4:2:0 video range: drawn as decoded
};

// Names the case in failure messages.
void PrintTo(const VideoCase &c, std::ostream *os) { *os << c.name; }

// The table takes functions without arguments, so each pixel format needs a small function of its
// own.
std::string H264TenBit() { return qtmlread::H264VariantMovie("yuv420p10le"); }
std::string H264FourTwoTwo() { return qtmlread::H264VariantMovie("yuv422p"); }
std::string H264FullRange() { return qtmlread::H264VariantMovie("yuvj420p"); }

class VideoTrack : public ::testing::TestWithParam<VideoCase> {};

// Counts by stepping from sample to sample. Both times start at 0, so a first call that finds
// nothing and leaves them alone gives a count of 0.
int TrackFrameCount(Track track) {
    int count = 0;
    TimeValue t = 0, duration = 0;
    // nextTimeEdgeOK lets a sample that begins exactly at 0 count. The steps below leave it out,
    // or they would find the sample at `t` again. 0x10000 is 1.0 in 16.16 fixed point: search
    // forward.
    GetTrackNextInterestingTime(track, nextTimeMediaSample | nextTimeEdgeOK, 0, 0x10000, &t, &duration);
    while (duration > 0 && t >= 0) {
        ++count;
        GetTrackNextInterestingTime(track, nextTimeStep, t, 0x10000, &t, &duration);
    }
    return count;
}

// Peak signal-to-noise ratio of two 8-bit pictures, in dB.
double Psnr(const uint8_t *a, const uint8_t *b, size_t n) {
    // If every byte is off by 1, the sum equals n and the result is 10 * log10(65025), about 48.1
    // dB; off by 2 gives about 42.1.
    double squares = 0;
    for (size_t i = 0; i < n; ++i) squares += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    // Equal pictures would divide by zero. 99 ranks them above any real difference here: a single
    // byte off by 1 in a 4608-byte frame gives about 84.8.
    if (squares == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(n) / squares);
}

TEST_P(VideoTrack, FrameTimesAreFfprobesFrameTimes) {
    const std::string path = GetParam().fixture();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const std::vector<int64_t> expected = qtmlread::ProbeFrameTimes(path, 0);
    // Without this, two empty lists would compare equal and the test would pass on nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(qtmlread::MovieFrameTimes(m.movie()), expected);
    EXPECT_EQ(TrackFrameCount(m.TrackOfType(VideoMediaType)), int(expected.size()));
}

TEST_P(VideoTrack, FirstSampleAndItsDescription) {
    qtmlread::OpenMovie m(GetParam().fixture());
    ASSERT_EQ(m.error(), noErr);
    Media media = GetTrackMedia(m.TrackOfType(VideoMediaType));
    Handle data = NewHandle(0);
    // Smaller than an image description, so the call has to grow the handle before the fields
    // below can be read.
    Handle desc = NewHandleClear(16);
    int32_t size = 0, index = 0, count = 0;
    // Starting values that fail the checks if the call leaves them alone: the time must become 0,
    // and flags of -1 have every bit set, mediaSampleNotSync among them.
    TimeValue sampleTime = -1, duration = 0;
    int16_t flags = -1;
    ASSERT_EQ(GetMediaSample(media, data, 0, &size, 0, &sampleTime, &duration,
                             reinterpret_cast<SampleDescriptionHandle>(desc), &index, 1, &count, &flags),
              noErr);
    EXPECT_GT(size, 0);
    EXPECT_EQ(GetHandleSize(data), size);
    EXPECT_EQ(sampleTime, 0);  // media time: the media begins at 0 wherever the track puts it
    EXPECT_GT(duration, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(flags & mediaSampleNotSync, 0);  // the first frame is a key frame
    // Refers straight into the handle's block, so it must not be used after `desc` is disposed of.
    const ImageDescription &image = **reinterpret_cast<ImageDescriptionHandle>(desc);
    EXPECT_EQ(CodecType(image.cType), GetParam().codec);  // a copy: the field is not 4-byte aligned
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    // The name is a Pascal string whose first byte is its length; above 0 means it is not empty.
    EXPECT_GT(image.name[0], 0);
    // Media times run from 0 up to but not including the duration, so the duration itself is the
    // first invalid time.
    EXPECT_EQ(GetMediaSample(media, nullptr, 0, nullptr, GetMediaDuration(media), nullptr, nullptr,
                             nullptr, nullptr, 0, nullptr, nullptr),
              invalidTime);
    DisposeHandle(data);
    DisposeHandle(desc);
}

// Plays every frame into a world as the reader does and compares it with
// ffmpeg's picture of the same frame.
TEST_P(VideoTrack, DrawnFramesMatchFfmpegsDecode) {
    const std::string path = GetParam().fixture();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const std::vector<uint8_t> expected = qtmlread::DecodeI420(path, kWidth, kHeight);
    const size_t frameBytes = kWidth * kHeight * 3 / 2;
    ASSERT_GT(expected.size(), 0u);
    qtmlread::MovieWorld world(m.movie());
    ASSERT_EQ(world.error(), noErr);
    EXPECT_EQ(world.pixels()[0], 128);  // erased to black
    EXPECT_EQ(world.pixels()[1], 16);

    const std::vector<int64_t> times = qtmlread::MovieFrameTimes(m.movie());
    ASSERT_EQ(times.size() * frameBytes, expected.size());
    // The value Psnr gives for equal pictures, so the minimum can only fall from here.
    double worst = 99;
    for (size_t i = 0; i < times.size(); ++i) {
        const std::vector<uint8_t> picture = world.DrawI420(TimeValue(times[i]));
        ASSERT_EQ(world.error(), noErr);
        const uint8_t *reference = expected.data() + i * frameBytes;
        // Exact cases stop at the first frame that differs. The others are judged only by the
        // worst frame, after the loop.
        if (GetParam().exact) {
            ASSERT_EQ(picture, std::vector<uint8_t>(reference, reference + frameBytes)) << "frame " << i;
        }
        worst = std::min(worst, Psnr(picture.data(), reference, frameBytes));
    }
    // Converted sources differ from ffmpeg's own conversion by rounding only.
    EXPECT_GE(worst, 40.0);
}

TEST(VideoTracks, TwoFrameRatesShareAMovieTimeScaleThatHoldsBoth) {
    const std::string path = testsupport::MakeFixture(
        "r_two_rates.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.4 "
                           "-f lavfi -i testsrc2=size=32x24:rate=30:duration=0.4 -map 0 -map 1 -c:v mpeg4");
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const TimeScale first = GetMediaTimeScale(GetTrackMedia(GetMovieIndTrack(m.movie(), 1)));
    const TimeScale second = GetMediaTimeScale(GetTrackMedia(GetMovieIndTrack(m.movie(), 2)));
    // With equal scales the two divisions below would prove no more than one.
    ASSERT_NE(first, second);
    const TimeScale movieScale = GetMovieTimeScale(m.movie());
    EXPECT_EQ(movieScale % first, 0);
    EXPECT_EQ(movieScale % second, 0);
    // Each track's frames at their exact times in movie units; the movie
    // steps through its enabled tracks only (ffmpeg enables the first).
    const auto streams = qtmlread::ProbeStreams(path);
    std::vector<int64_t> enabledFrames;
    for (int stream : {0, 1}) {
        SCOPED_TRACE(stream);
        const TimeScale scale = stream == 0 ? first : second;
        std::vector<int64_t> expected;
        // The factor is a whole number only because both scales divide the movie's. With a track
        // scale of 25 and a movie scale of 150, time 3 becomes 3 * 6 = 18.
        for (int64_t t : qtmlread::ProbeFrameTimes(path, stream)) expected.push_back(t * (movieScale / scale));
        // ffprobe counts streams from 0, the movie its tracks from 1.
        Track track = GetMovieIndTrack(m.movie(), stream + 1);
        std::vector<int64_t> found;
        TimeValue t = 0, d = 0;
        GetTrackNextInterestingTime(track, nextTimeMediaSample | nextTimeEdgeOK, 0, 0x10000, &t, &d);
        for (; t >= 0 && d > 0; GetTrackNextInterestingTime(track, nextTimeStep, t, 0x10000, &t, &d))
            found.push_back(t);
        EXPECT_EQ(found, expected);
        EXPECT_EQ(bool(GetTrackEnabled(track)), streams[size_t(stream)].isDefault);
        if (streams[size_t(stream)].isDefault) enabledFrames.insert(enabledFrames.end(), expected.begin(), expected.end());
    }
    // Frames of different enabled tracks may fall on the same time, which the movie steps to once.
    // Sorting comes first because std::unique drops only neighbouring equals.
    std::sort(enabledFrames.begin(), enabledFrames.end());
    enabledFrames.erase(std::unique(enabledFrames.begin(), enabledFrames.end()), enabledFrames.end());
    EXPECT_EQ(qtmlread::MovieFrameTimes(m.movie()), enabledFrames);
    Rect box;
    GetMovieBox(m.movie(), &box);
    EXPECT_EQ(box.right, 64);  // the first video track's
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, VideoTrack,
    ::testing::Values(VideoCase{"h264", qtmlread::H264AacMovie, QT_FOURCC('a', 'v', 'c', '1'), true},
                      VideoCase{"mpeg4", qtmlread::Mpeg4TwosMovie, QT_FOURCC('m', 'p', '4', 'v'), true},
                      VideoCase{"mjpeg", qtmlread::MjpegSowtMovie, QT_FOURCC('j', 'p', 'e', 'g'), false},
                      VideoCase{"mjpeg_444", qtmlread::Mjpeg444Movie, QT_FOURCC('j', 'p', 'e', 'g'), false},
                      VideoCase{"raw2vuy", qtmlread::Raw2vuyUlawMovie, k2vuyPixelFormat, false},
                      VideoCase{"prores", qtmlread::ProResMovie, QT_FOURCC('a', 'p', 'c', 'n'), false},
                      VideoCase{"h264_10bit", H264TenBit, QT_FOURCC('a', 'v', 'c', '1'), false},
                      VideoCase{"h264_422", H264FourTwoTwo, QT_FOURCC('a', 'v', 'c', '1'), false},
                      VideoCase{"h264_full_range", H264FullRange, QT_FOURCC('a', 'v', 'c', '1'), false},
                      VideoCase{"edited_h264", qtmlread::EditedH264Movie, QT_FOURCC('a', 'v', 'c', '1'), true},
                      VideoCase{"empty_edit", qtmlread::DelayedVideoMovie, QT_FOURCC('m', 'p', '4', 'v'), true},
                      VideoCase{"matroska_h264", qtmlread::MatroskaFile, QT_FOURCC('a', 'v', 'c', '1'), true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
