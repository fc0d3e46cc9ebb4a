// The video path through the QuickTime stand-in: movies written by the writer
// and read back with ffprobe and ffmpeg.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/writer/writer_movies.h"

#include "writer/track_edits.h"

#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using writertest::VideoSetup;
using writertest::WritePicture;

// Writes `frames` pictures (seeds 0, 1, ...) into a new movie at `path`.
void WriteVideoMovie(CQTWriter &writer, const std::string &path, const VideoSetup &setup,
                     int frames) {
    writertest::DescribeVideo(writer, setup);
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(WritePicture(writer, movies::MakeI420(setup.width, setup.height, i)), 0) << i;
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    EXPECT_EQ(writer.FinishMovie(), 0);
}

struct CodecCase {
    OSType codec;
    const char *tag;
    const char *ffprobeName;
    int width, height;
    double psnrFloor;  // luma against the source; 0 when ffmpeg cannot decode it
};

// Every compressor the stand-in can encode with, at a size it allows.
const CodecCase kEncodable[] = {
    {kRawCodecType, "raw ", "rawvideo", 64, 48, 26},  // through RGB: colours outside it clip
    {kJPEGCodecType, "jpeg", "mjpeg", 64, 48, 30},
    {kMotionJPEGACodecType, "mjpa", "mjpeg", 64, 48, 30},
    {kMotionJPEGBCodecType, "mjpb", "mjpegb", 64, 48, 30},
    {kMPEG4VisualCodecType, "mp4v", "mpeg4", 64, 48, 25},
    {kSorensonCodecType, "SVQ1", "svq1", 64, 48, 22},
    {kSorenson3CodecType, "SVQ3", "svq3", 64, 48, 39.5},
    {kCinepakCodecType, "cvid", "cinepak", 64, 48, 18},
    {kH263CodecType, "h263", "h263", 176, 144, 25},
    {kH261CodecType, "h261", "h261", 176, 144, 22},
    {kYUV420CodecType, "y420", "", 64, 48, 0},
};

TEST(WriterVideo, EveryEncodableFormatGivesAMovieWithItsCodecSizeAndFrames) {
    scratch::Folder dir("codecs");
    constexpr int kFrames = 5;
    for (const auto &c : kEncodable) {
        SCOPED_TRACE(c.tag);
        const std::string path = dir.File(std::string("v-") + c.ffprobeName + ".mov");
        CQTWriter writer;
        WriteVideoMovie(writer, path, VideoSetup{c.width, c.height, c.codec, 24, 600}, kFrames);
        EXPECT_GT(writer.bytesWritten, 0);

        const auto streams = ffref::ProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        const auto &v = streams[0];
        EXPECT_EQ(v.codecType, "video");
        EXPECT_EQ(v.codecTag, c.tag);
        EXPECT_EQ(v.frames, kFrames);
        EXPECT_EQ(v.timeBase, "1/600");
        EXPECT_EQ(v.durationTs, kFrames * 24);
        if (!*c.ffprobeName) continue;
        EXPECT_EQ(v.codecName, c.ffprobeName);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);

        const auto decoded = ffref::DecodeVideo(path);
        const size_t pictureBytes = size_t(c.width) * c.height * 3 / 2;
        ASSERT_EQ(decoded.size(), pictureBytes * kFrames);
        for (int i = 0; i < kFrames; ++i) {
            const auto source = movies::MakeI420(c.width, c.height, i);
            const double psnr = compare::PicturePsnr(decoded.data() + i * pictureBytes, source.data(),
                                                size_t(c.width) * c.height);
            EXPECT_GE(psnr, c.psnrFloor) << "frame " << i;
        }
    }
}

// Every format has an encoder now; a size the compressor cannot code (SVQ3
// holds 12-bit sizes) fails the begin the same way.
TEST(WriterVideo, ACompressorThatRefusesTheSizeFailsAtBegin) {
    scratch::Folder dir("refused");
    for (OSType codec : {kSorenson3CodecType}) {
        CQTWriter writer;
        writertest::DescribeVideo(writer, VideoSetup{4096, 16, codec, 24, 600});
        ASSERT_EQ(writer.CreateMovie(dir.File("x.mov").c_str()), 0);
        CaptureStdout();
        EXPECT_EQ(writer.BeginVideoSequence(), -1);
        EXPECT_EQ(GetCapturedStdout(), "SCCompressSequenceBegin error\n");
        EXPECT_NE(writer.lastError, noErr);
        // What the failed begin made is released, not left for the next movie.
        EXPECT_EQ(writer.compressor, nullptr);
        EXPECT_EQ(writer.pictureBuffer, nullptr);
        EXPECT_EQ(writer.gworld, nullptr);
        writer.FinishMovie();
    }
}

// Pictures of 29.97 frames per second keep their exact duration in a time
// scale of their own; a time scale so fine that the media passes 2^31 units
// (2.4 s at 1000000001 units a second) keeps every time exact in 64 bits.
TEST(WriterVideo, SamplesLastTheFrameDurationInTheMediaTimeScale) {
    struct Case {
        int32_t duration, scale;
        const char *timeBase;
        const char *rate;
        int frames;
    } cases[] = {
        {24, 600, "1/600", "25/1", 6},
        {1001, 30000, "1/30000", "30000/1001", 6},
        {1001, 60000, "1/60000", "60000/1001", 6},  // beyond FixRatio's 16-bit operands
        {40000000, 1000000001, "1/1000000001", "1000000001/40000000", 60},
    };
    scratch::Folder dir("timing");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string path = dir.File("t" + std::to_string(c.scale) + ".mov");
        CQTWriter writer;
        WriteVideoMovie(writer, path, VideoSetup{64, 48, kJPEGCodecType, c.duration, c.scale},
                        c.frames);
        // The compressor is told the movie's frame rate.
        EXPECT_EQ(writer.temporalSettings.frameRate,
                  Fixed((int64_t(c.scale) << 16) / c.duration));
        const auto streams = ffref::ProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].timeBase, c.timeBase);
        EXPECT_EQ(streams[0].frameRate, c.rate);
        EXPECT_EQ(streams[0].frames, c.frames);
        EXPECT_EQ(streams[0].durationTs, int64_t(c.frames) * c.duration);
        const auto packets = ffref::ProbePackets(path, "v:0");
        ASSERT_EQ(packets.size(), size_t(c.frames));
        for (int i = 0; i < c.frames; ++i) {
            EXPECT_EQ(packets[size_t(i)].pts, int64_t(i) * c.duration) << i;
            EXPECT_EQ(packets[size_t(i)].duration, c.duration) << i;
        }
    }
}

// Edit times are 32-bit: a track shows at most 2 x INT32_MAX units of its
// media. The frame that would pass that is refused when it comes, and the
// movie still completes with the frames before it.
TEST(WriterVideo, AMediaLongerThanItsTrackCanShowIsRefusedAtTheFrameThatPassesIt) {
    scratch::Folder dir("too_long");
    const std::string path = dir.File("long.mov");
    const VideoSetup setup{64, 48, kJPEGCodecType, 80000000, 2000000000};
    CQTWriter writer;
    writertest::DescribeVideo(writer, setup);
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    const int fitting = int(kLongestInsertableMedia / setup.frameDuration);  // 53
    CaptureStdout();
    for (int i = 0; i < fitting; ++i)
        ASSERT_EQ(WritePicture(writer, movies::MakeI420(setup.width, setup.height, i)), 0) << i;
    EXPECT_EQ(WritePicture(writer, movies::MakeI420(setup.width, setup.height, fitting)), -1);
    EXPECT_EQ(GetCapturedStdout(), "AddMediaSample error\n");
    EXPECT_EQ(writer.lastError, kQTTimeValueTooBigErr);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    EXPECT_EQ(writer.FinishMovie(), 0);
    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].frames, fitting);
    EXPECT_EQ(streams[0].durationTs, int64_t(fitting) * setup.frameDuration);
}

// A packet smaller than one picture is refused rather than read past its
// end; the sequence goes on with the next picture.
TEST(WriterVideo, APacketShorterThanAPictureIsRefusedLikeAFailedFrame) {
    scratch::Folder dir("short");
    const std::string path = dir.File("short.mov");
    CQTWriter writer;
    writertest::DescribeVideo(writer, VideoSetup{});
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    auto picture = movies::MakeI420(64, 48, 0);
    EXPECT_EQ(WritePicture(writer, picture), 0);
    const int64_t afterOne = writer.bytesWritten;

    for (int32_t count : {int32_t(picture.size() - 1), int32_t(0), int32_t(-5)}) {
        int32_t byteCount = count;
        CaptureStdout();
        EXPECT_EQ(writer.CompressVideoFrame(picture.data(), &byteCount), -1) << count;
        EXPECT_EQ(GetCapturedStdout(), "picture packet too short\n");
    }
    EXPECT_EQ(writer.CompressVideoFrame(picture.data(), nullptr), -1);
    EXPECT_EQ(writer.bytesWritten, afterOne);

    int32_t byteCount = int32_t(picture.size());
    EXPECT_EQ(writer.CompressVideoFrame(picture.data(), &byteCount), 0);
    EXPECT_GT(byteCount, 0);
    EXPECT_EQ(writer.bytesWritten, afterOne + byteCount);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    writer.FinishMovie();
    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].frames, 2);
}

// A begin that fails once the picture buffer exists must not leave a buffer
// that a larger movie's pictures are then converted into.
TEST(WriterVideo, ThePictureBufferFitsEachMovie) {
    scratch::Folder dir("buffer");
    CQTWriter writer;
    // 16x16 is not an H.261 picture: the begin fails after taking the buffer.
    writertest::DescribeVideo(writer, VideoSetup{16, 16, kH261CodecType, 24, 600});
    ASSERT_EQ(writer.CreateMovie(dir.File("failed.mov").c_str()), 0);
    CaptureStdout();
    EXPECT_EQ(writer.BeginVideoSequence(), -1);
    GetCapturedStdout();
    writer.FinishMovie();

    const VideoSetup large{320, 240, kJPEGCodecType, 24, 600};
    const std::string path = dir.File("large.mov");
    writertest::DescribeVideo(writer, large);
    ASSERT_EQ(writer.CreateMovie(path.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    ASSERT_NE(writer.pictureBuffer, nullptr);
    EXPECT_GE(malloc_usable_size(writer.pictureBuffer), size_t(320 * 240 * 2));
    const auto picture = movies::MakeI420(320, 240, 3);
    EXPECT_EQ(WritePicture(writer, picture), 0);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    writer.FinishMovie();

    const auto decoded = ffref::DecodeVideo(path);
    ASSERT_EQ(decoded.size(), picture.size());
    EXPECT_GE(compare::PicturePsnr(decoded.data(), picture.data(), 320 * 240), 30.0);
}

TEST(WriterVideo, TheEndReleasesTheSequenceAndASecondMovieStartsFromTheFirstsSettings) {
    scratch::Folder dir("release");
    CQTWriter writer;
    WriteVideoMovie(writer, dir.File("first.mov"), VideoSetup{}, 2);
    EXPECT_EQ(writer.compressor, nullptr);
    EXPECT_EQ(writer.gworld, nullptr);
    EXPECT_EQ(writer.pictureBuffer, nullptr);
    EXPECT_EQ(writer.imageDesc, nullptr);
    const SCTemporalSettings first = writer.temporalSettings;

    // No new setters: the second movie has the first one's size and formats.
    const std::string second = dir.File("second.mov");
    ASSERT_EQ(writer.CreateMovie(second.c_str()), 0);
    ASSERT_EQ(writer.BeginVideoSequence(), 0);
    EXPECT_EQ(writer.temporalSettings.temporalQuality, first.temporalQuality);
    EXPECT_EQ(writer.temporalSettings.keyFrameRate, first.keyFrameRate);
    EXPECT_EQ(WritePicture(writer, movies::MakeI420(64, 48, 0)), 0);
    EXPECT_EQ(writer.EndVideoSequence(), 0);
    writer.FinishMovie();
    const auto streams = ffref::ProbeStreams(second);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].width, 64);
    EXPECT_EQ(streams[0].codecTag, "jpeg");
}

// Odd sizes are passed on unchanged; the conversion stays inside the packet
// and the picture buffer, and the compressor gets the whole picture.
TEST(WriterVideo, OddPictureSizesAreWrittenAtTheirSize) {
    scratch::Folder dir("odd");
    const std::string path = dir.File("odd.mov");
    CQTWriter writer;
    WriteVideoMovie(writer, path, VideoSetup{33, 17, kJPEGCodecType, 24, 600}, 2);
    const auto streams = ffref::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].width, 33);
    EXPECT_EQ(streams[0].height, 17);
    EXPECT_EQ(streams[0].frames, 2);
}

TEST(WriterVideo, ASequenceWithoutPicturesStillEnds) {
    scratch::Folder dir("nopictures");
    const std::string path = dir.File("none.mov");
    CQTWriter writer;
    WriteVideoMovie(writer, path, VideoSetup{}, 0);
    EXPECT_EQ(writer.bytesWritten, 0);
    EXPECT_TRUE(movies::FileExists(path));
}

}  // namespace

namespace {

// Packet numbers (from 1) that ffprobe flags as key frames.
std::vector<int> KeyFramePackets(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
                         testsupport::ShellQuote(path),
                     &out);
    std::vector<int> keys;
    int n = 0;
    for (size_t pos = 0; pos < out.size();) {
        const size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end == std::string::npos ? end : end - pos);
        ++n;
        if (line.find('K') != std::string::npos) keys.push_back(n);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return keys;
}

// A key-frame rate chosen for one movie applies to it only: after the
// choice is cleared, the next movie has the compressor's own interval again
// (12 pictures for MPEG-4).
TEST(WriterVideo, AChosenKeyFrameRateAppliesUntilCleared) {
    scratch::Folder dir("keyrate");
    const VideoSetup setup{64, 48, kMPEG4VisualCodecType, 24, 600};  // 25 per second
    CQTWriter writer;
    writer.SetKeyFrameRate(4);
    WriteVideoMovie(writer, dir.File("four.mov"), setup, 12);
    EXPECT_EQ(KeyFramePackets(dir.File("four.mov")), (std::vector<int>{1, 5, 9}));

    writer.ClearVideoCoding();
    WriteVideoMovie(writer, dir.File("default.mov"), setup, 30);
    EXPECT_EQ(KeyFramePackets(dir.File("default.mov")), (std::vector<int>{1, 13, 25}));
}

}  // namespace
