// Video extraction against ffmpeg's own decode: every picture once, in
// display order, with ffprobe's times.
#include "tests/reader/reader_movies.h"

#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/comparing/signal_compare.h"

#include <ostream>

namespace {

using readertest::DescribedMovie;
using testsupport::MakeFixture;

struct Frame {
    std::vector<uint8_t> picture;
    int64_t start, duration;
};

// Reads every frame the way the bridge asks for them.
std::vector<Frame> ReadAllFrames(DescribedMovie &movie) {
    std::vector<Frame> frames;
    if (movie.reader.BeginVideo(&movie.info) != 0) {
        ADD_FAILURE() << "BeginVideo failed";
        return frames;
    }
    const size_t pictureBytes = size_t(movie.info.width) * movie.info.height * 3 / 2;
    std::vector<uint8_t> buffer(pictureBytes + 64, 0xEE);
    for (int32_t index = 0;; ++index) {
        int32_t size = 0;
        int64_t start = 0, duration = 0;
        const int result =
            movie.reader.ReadVideoFrame(index, buffer.data(), &size, &start, &duration);
        if (result == 1) break;
        EXPECT_EQ(result, 0) << "frame " << index;
        if (result != 0) continue;
        EXPECT_EQ(size_t(size), pictureBytes);
        EXPECT_EQ(buffer[pictureBytes], 0xEE) << "wrote past the picture";
        frames.push_back({std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), start,
                          duration});
    }
    movie.reader.EndVideo();
    return frames;
}

struct VideoCase {
    std::string name;
    std::string fixture;
    std::string ffmpegArgs;
    bool exactPictures;  // 8-bit 4:2:0 video range: byte-identical to ffmpeg

    friend void PrintTo(const VideoCase &c, std::ostream *os) { *os << c.name; }
};

class VideoFrames : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoFrames, MatchFfmpegPicturesAndFfprobeTimes) {
    const VideoCase &c = GetParam();
    const std::string path = MakeFixture(c.fixture, c.ffmpegArgs);
    DescribedMovie movie(path);
    ASSERT_TRUE(movie.opened);
    const QTTrackInfo *video = movie.Track(QT_KIND_VIDEO);
    ASSERT_NE(video, nullptr);
    const std::vector<Frame> frames = ReadAllFrames(movie);

    const size_t pictureBytes = size_t(movie.info.width) * movie.info.height * 3 / 2;
    const std::vector<uint8_t> reference =
        ffref::FfmpegOutput(path, "-pix_fmt yuv420p -f rawvideo");
    ASSERT_GT(pictureBytes, 0u);
    ASSERT_EQ(frames.size(), reference.size() / pictureBytes) << "frame count";
    const std::vector<int64_t> times = ffref::VideoFrameTimes(path);
    ASSERT_EQ(frames.size(), times.size());

    const int64_t scale = video->mediaTimeScale;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint8_t *expected = reference.data() + i * pictureBytes;
        if (c.exactPictures) {
            EXPECT_TRUE(std::equal(frames[i].picture.begin(), frames[i].picture.end(), expected))
                << "frame " << i << " differs from ffmpeg's";
        } else {
            EXPECT_GE(compare::PicturePsnr(frames[i].picture.data(), expected, pictureBytes), 40.0)
                << "frame " << i;
        }
        const int64_t startMicros = frames[i].start * 1000000 / scale;
        EXPECT_NEAR(double(startMicros), double(times[i]), 2.0) << "frame " << i;
        EXPECT_GT(frames[i].duration, 0) << "frame " << i;
        if (i + 1 < frames.size()) {
            EXPECT_EQ(frames[i].start + frames[i].duration, frames[i + 1].start)
                << "frame " << i << " does not end where the next begins";
        }
    }
}

const std::string kTestSource = "-f lavfi -i testsrc=size=64x48:rate=";

INSTANTIATE_TEST_SUITE_P(
    Movies, VideoFrames,
    ::testing::Values(
        // Movie at 1000, media at 12800: the times need exact rescaling.
        VideoCase{"mpeg4_25fps", "reader_v_mpeg4.mov", kTestSource + "25 -t 0.4 -c:v mpeg4 -q:v 2",
                  true},
        // NTSC rate with B-frames: display order differs from decode order.
        VideoCase{"h264_ntsc", "reader_v_h264_ntsc.mov",
                  kTestSource + "30000/1001 -frames:v 12 -c:v libx264 -pix_fmt yuv420p "
                                "-bf 2 -g 6 -preset ultrafast",
                  true},
        // Movie at 600, media at 25: one media unit per frame.
        VideoCase{"media_at_25", "reader_v_media25.mov",
                  kTestSource + "25 -t 0.4 -c:v mpeg4 -movie_timescale 600 "
                                "-video_track_timescale 25",
                  true},
        // Video that begins after the movie does (an empty edit first).
        VideoCase{"late_start", "reader_v_late.mov",
                  kTestSource + "25 -t 0.4 -vf setpts=PTS+0.2/TB -fps_mode passthrough "
                                "-c:v mpeg4 -q:v 2",
                  true},
        // Frames of different lengths.
        VideoCase{"variable_rate", "reader_v_vfr.mov",
                  kTestSource + "20 -t 0.5 -vf settb=1/1000,setpts=N*N*10 "
                                "-fps_mode passthrough -enc_time_base 1/1000 -c:v mpeg4 "
                                "-video_track_timescale 1000",
                  true},
        // Full-range 4:2:2 JPEG pictures: close, not identical.
        VideoCase{"mjpeg_422", "reader_v_mjpeg422.mov",
                  kTestSource + "10 -t 0.3 -c:v mjpeg -q:v 2 -pix_fmt yuvj422p", false},
        VideoCase{"mjpeg_444", "reader_v_mjpeg444.mov",
                  kTestSource + "10 -t 0.3 -c:v mjpeg -q:v 2 -pix_fmt yuvj444p", false}),
    [](const auto &info) { return info.param.name; });

TEST(VideoFrames, EndOfVideoAndRepeatedFirstFrame) {
    DescribedMovie movie(MakeFixture("reader_v_mpeg4.mov", kTestSource + "25 -t 0.4 -c:v mpeg4 -q:v 2"));
    ASSERT_TRUE(movie.opened);
    const QTTrackInfo *video = movie.Track(QT_KIND_VIDEO);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(movie.reader.BeginVideo(&movie.info), 0);
    std::vector<uint8_t> buffer(64 * 48 * 3 / 2);
    int32_t size = 0;
    int64_t first = -1, again = -1, duration = 0;
    ASSERT_EQ(movie.reader.ReadVideoFrame(0, buffer.data(), &size, &first, &duration), 0);
    ASSERT_EQ(movie.reader.ReadVideoFrame(0, buffer.data(), &size, &again, &duration), 0);
    EXPECT_EQ(first, again) << "frame 0 asked twice is found at the same time";
    size = -5;
    EXPECT_EQ(movie.reader.ReadVideoFrame(video->frameCount, buffer.data(), &size, &first,
                                          &duration),
              1);
    EXPECT_EQ(size, -5) << "the end writes nothing";
    EXPECT_EQ(movie.reader.EndVideo(), 0);
    EXPECT_EQ(movie.reader.EndVideo(), 0) << "ending twice is harmless";
}

TEST(VideoFrames, SoundOnlyMovieHasNoVideoToBegin) {
    DescribedMovie movie(readertest::SoundOnlyMovie());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.reader.BeginVideo(&movie.info), -1);
    EXPECT_EQ(movie.reader.EndVideo(), 0);
}

}  // namespace
