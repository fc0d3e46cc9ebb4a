// Video compressed through the Standard Compression component into movie
// files, read back with ffprobe and ffmpeg (and with the layer's own reading
// side for 'y420', which ffmpeg does not read): codec, tag, size, timing,
// sync samples and picture quality.
#include "tests/common/running/test_support.h"
#include "tests/qtml/support/write_support.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int kWidth = 176, kHeight = 144, kFrames = 30;

// Holds one source clip for the whole suite: SetUpTestSuite generates it and reads it into source_
// before the first test, and the tests only read it afterwards. Write turns its pictures into a
// movie file, which a test then reads back and compares with source_.
class WriteVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = testsupport::MakeFixture(
            "w_qcif_30.yuv", "-f lavfi -i testsrc2=s=176x144:r=25 -frames:v 30 -pix_fmt yuv420p "
                             "-f rawvideo");
        source_ = testsupport::ReadFile(path);
    }
    static const uint8_t *Picture(int i) {
        // An I420 picture takes 176 * 144 * 3 / 2 = 38016 bytes, so picture 2 starts at byte
        // 76032. The index is not checked and must stay below kFrames.
        return source_.data() + size_t(i) * kWidth * kHeight * 3 / 2;
    }

    // Writes the fixture's pictures with `type`; false when it fails.
    ::testing::AssertionResult Write(const std::string &path, OSType type, TimeScale scale,
                                     TimeValue duration, std::vector<bool> *syncs = nullptr,
                                     int frames = kFrames) {
        wtest::NewMovie movie;
        if (OSErr err = wtest::CreateMovie(path, movie))
            return ::testing::AssertionFailure() << "create " << err;
        wtest::VideoTrack video;
        OSErr err = video.Begin(movie.movie, type, kWidth, kHeight, scale, duration);
        // The loop stops at the first error, and the steps after it are skipped, so err keeps the
        // first failure. The converted picture is a temporary that lives until the Write call has
        // returned.
        for (int i = 0; i < frames && !err; ++i)
            err = video.Write(wtest::I420To2vuy(Picture(i), kWidth, kHeight).data());
        if (!err) err = video.End();
        // The media counts time in units of `scale`, so the samples must add up exactly: 30
        // pictures of 24 units make 720.
        if (!err && GetMediaDuration(video.media) != duration * frames) err = invalidDuration;
        // Runs after a failed write as well, so the movie that CreateMovie set up is finished on
        // each path from here on. Either error makes the result a failure.
        const OSErr finish = wtest::FinishMovie(movie);
        if (err || finish) return ::testing::AssertionFailure() << "write " << err << " " << finish;
        if (syncs) *syncs = video.syncs;
        return ::testing::AssertionSuccess();
    }

    // gtest builds a new fixture object for each test, so this is constructed before each test
    // body and destroyed after it, while the static clip below stays.
    wtest::QuickTimeStarted started_;
    static std::vector<uint8_t> source_;
};
std::vector<uint8_t> WriteVideo::source_;

// What one compressor is expected to produce: `type` is what the test asks for, `tag` and `codec`
// are what ffprobe must report for the file. Three tests walk the table of these, so a new row is
// also checked for its image description and for odd sizes.
struct CodecCase {
    OSType type;
    const char *tag;
    const char *codec;
    const char *name;  // in the image description
    bool temporal;     // has frames that are not sync samples
    // Floors in decibels that the decoded pictures must exceed; a value equal to the floor fails.
    double minLumaPsnr, minChromaPsnr;
};

// 'y420' has no row because these checks read the file with ffmpeg; it has its own test below. The
// space in "raw " belongs to the four-character tag.
const CodecCase kCodecs[] = {
    {kRawCodecType, "raw ", "rawvideo", "None", false, 44, 36},
    {kJPEGCodecType, "jpeg", "mjpeg", "Photo - JPEG", false, 40, 36},
    {kMotionJPEGACodecType, "mjpa", "mjpeg", "Motion JPEG A", false, 40, 36},
    {kMotionJPEGBCodecType, "mjpb", "mjpegb", "Motion JPEG B", false, 40, 36},
    {kMPEG4VisualCodecType, "mp4v", "mpeg4", "MPEG-4 Video", true, 40, 36},
    // 4:1:0 chroma loses much of the test pattern's colour detail.
    {kSorensonCodecType, "SVQ1", "svq1", "Sorenson Video", true, 36, 20},
    // At "normal" a quantiser for small files: floors just under the
    // measured 40.4 and 37.2 dB.
    {kSorenson3CodecType, "SVQ3", "svq3", "Sorenson Video 3", true, 40, 36.9},
    {kCinepakCodecType, "cvid", "cinepak", "Cinepak", true, 40, 34},
    {kH263CodecType, "h263", "h263", "H.263", true, 40, 36},
    {kH261CodecType, "h261", "h261", "H.261", true, 40, 36},
};

// The luma and the chroma samples of a run of I420 pictures.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SplitPlanes(
    const std::vector<uint8_t> &pictures) {
    // With the fixture's size, luma is 25344 bytes and a picture 38016, the remaining 12672 being
    // both chroma planes together.
    const size_t luma = size_t(kWidth) * kHeight, picture = luma * 3 / 2;
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> planes;
    // Goes on only while a whole picture is left, so a truncated one at the end is ignored;
    // callers compare the total size first.
    for (size_t at = 0; at + picture <= pictures.size(); at += picture) {
        planes.first.insert(planes.first.end(), &pictures[at], &pictures[at + luma]);
        planes.second.insert(planes.second.end(), &pictures[at + luma], &pictures[at + picture]);
    }
    return planes;
}

// Writes the whole clip with each compressor and checks the file from the outside in: stream
// header, then packet times and key flags, then the decoded pictures against the source.
TEST_F(WriteVideo, EveryCompressorWritesAMovieThatFfmpegReads) {
    for (const CodecCase &c : kCodecs) {
        SCOPED_TRACE(c.tag);
        // The codec name alone would not be unique, since 'jpeg' and 'mjpa' are both read as
        // mjpeg; the tag keeps their files apart. The tag "raw " is written without its space.
        const std::string path = wtest::OutputPath(std::string("video_") + c.codec + "_" +
                                                   (c.tag[3] == ' ' ? "raw" : c.tag) + ".mov");
        std::vector<bool> syncs;
        // 24 units at 600 a second are 600 / 24 = 25 pictures a second, the rate ffprobe must
        // report below.
        ASSERT_TRUE(Write(path, c.type, 600, 24, &syncs));

        auto stream = ffref::Probe(path, "v:0");
        EXPECT_EQ(stream["codec_name"], c.codec);
        EXPECT_EQ(stream["codec_tag_string"], c.tag);
        EXPECT_EQ(stream["width"], std::to_string(kWidth));
        EXPECT_EQ(stream["height"], std::to_string(kHeight));
        EXPECT_EQ(stream["time_base"], "1/600");
        EXPECT_EQ(stream["r_frame_rate"], "25/1");
        EXPECT_EQ(stream["avg_frame_rate"], "25/1");
        EXPECT_EQ(stream["nb_frames"], std::to_string(kFrames));
        EXPECT_EQ(stream["duration_ts"], std::to_string(24 * kFrames));

        const auto packets = ffref::ProbePackets(path, "v:0");
        // Has to stop the test on a mismatch, because the loop indexes packets up to kFrames.
        ASSERT_EQ(packets.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            // Times that rise with the packet index also show that the pictures are stored in
            // display order.
            EXPECT_EQ(packets[i].pts, 24 * i);
            EXPECT_EQ(packets[i].duration, 24);
            // The flags noted while writing must agree with the sync samples that ffprobe finds in
            // the file.
            EXPECT_EQ(packets[i].key, bool(syncs[i])) << "frame " << i;
        }
        EXPECT_TRUE(syncs[0]);
        // A compressor marked temporal must have made at least one frame that is not a sync
        // sample, and the others none at all.
        const bool allSync = std::find(syncs.begin(), syncs.end(), false) == syncs.end();
        EXPECT_EQ(allSync, !c.temporal);

        const auto decoded = ffref::Decode(path, "v:0", "rawvideo -pix_fmt yuv420p");
        ASSERT_EQ(decoded.size(), source_.size());
        const auto [decodedLuma, decodedChroma] = SplitPlanes(decoded);
        const auto [sourceLuma, sourceChroma] = SplitPlanes(source_);
        // Luma and chroma are measured apart: luma is two thirds of the samples, so a joint figure
        // could hide a loss of colour.
        EXPECT_GT(wtest::Psnr(decodedLuma, sourceLuma), c.minLumaPsnr);
        EXPECT_GT(wtest::Psnr(decodedChroma, sourceChroma), c.minChromaPsnr);
    }
}

TEST_F(WriteVideo, ImageDescriptionNamesTheCompressor) {
    for (const CodecCase &c : kCodecs) {
        SCOPED_TRACE(c.tag);
        std::vector<uint8_t> pixels(kWidth * kHeight * 2, 128);
        GWorldPtr world = nullptr;
        // A Rect is given as top, left, bottom, right, so the height comes before the width.
        const Rect bounds = {0, 0, kHeight, kWidth};
        // The world is laid over the vector's memory, at two bytes a pixel, so `pixels` has to
        // outlive it; it does, as the world is disposed of within the same loop pass.
        ASSERT_EQ(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0,
                                     pixels.data(), kWidth * 2),
                  noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        ComponentInstance ci =
            OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
        ASSERT_NE(ci, nullptr);
        ASSERT_EQ(SCDefaultPixMapSettings(ci, pm, 1), noErr);
        SCSpatialSettings spatial = {};
        // The record is read, changed in one field and set again, so everything but the codec type
        // keeps the defaults chosen for the pixel map.
        ASSERT_EQ(SCGetInfo(ci, scSpatialSettingsType, &spatial), noErr);
        const CodecQ quality = spatial.spatialQuality;
        EXPECT_EQ(quality, CodecQ(codecNormalQuality));
        spatial.codecType = c.type;
        ASSERT_EQ(SCSetInfo(ci, scSpatialSettingsType, &spatial), noErr);
        ImageDescriptionHandle desc = nullptr;
        ASSERT_EQ(SCCompressSequenceBegin(ci, pm, nullptr, &desc), noErr);
        ASSERT_NE(desc, nullptr);
        // Fields are copied out: the record is packed and gtest binds references.
        const OSType type = (*desc)->cType;
        const int width = (*desc)->width, height = (*desc)->height, depth = (*desc)->depth;
        const int32_t idSize = (*desc)->idSize;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(depth, 24);
        // The name is a Pascal string: byte 0 is the length and the characters follow without a
        // terminator, so "H.263" is a 5 and then five characters.
        EXPECT_EQ(std::string(reinterpret_cast<char *>((*desc)->name) + 1, (*desc)->name[0]),
                  c.name);
        // Not an equality, because a description may carry extensions after the fixed record, and
        // idSize counts them.
        EXPECT_GE(idSize, int32_t(sizeof(ImageDescription)));
        EXPECT_EQ(SCCompressSequenceEnd(ci), noErr);
        EXPECT_EQ(CloseComponent(ci), noErr);
        DisposeGWorld(world);
    }
}

// Covers an unknown codec type, a width one past the 4095 that SVQ3 can code, and sizes outside
// the standard ones of H.263 and H.261. After a refused begin there must be no description, and
// compressing a frame must fail too.
TEST_F(WriteVideo, MissingCompressorsAndWrongSizesFailTheBegin) {
    struct Case {
        OSType type;
        int width, height;
    } cases[] = {
        {QT_FOURCC('a', 'b', 'c', 'd'), 176, 144},
        {kSorenson3CodecType, 4096, 16},
        {kH263CodecType, 160, 120},
        {kH261CodecType, 128, 96},
        {kH261CodecType, 704, 576},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> pixels(size_t(c.width) * c.height * 2, 128);
        GWorldPtr world = nullptr;
        // The members of Rect are 16 bits wide, and brace initialisation rejects narrowing from
        // int without the casts.
        const Rect bounds = {0, 0, int16_t(c.height), int16_t(c.width)};
        ASSERT_EQ(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0,
                                     pixels.data(), c.width * 2),
                  noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        ComponentInstance ci =
            OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
        SCDefaultPixMapSettings(ci, pm, 1);
        SCSpatialSettings spatial = {};
        SCGetInfo(ci, scSpatialSettingsType, &spatial);
        spatial.codecType = c.type;
        SCSetInfo(ci, scSpatialSettingsType, &spatial);
        ImageDescriptionHandle desc = nullptr;
        // Any error will do here, since the cases fail for different reasons.
        EXPECT_NE(SCCompressSequenceBegin(ci, pm, nullptr, &desc), noErr)
            << std::hex << c.type << std::dec << " " << c.width << "x" << c.height;
        EXPECT_EQ(desc, nullptr);
        Handle data = nullptr;
        int32_t size = 0;
        EXPECT_NE(SCCompressSequenceFrame(ci, pm, nullptr, &data, &size, nullptr), noErr);
        CloseComponent(ci);
        DisposeGWorld(world);
    }
}

TEST_F(WriteVideo, OddSizesFailTheBeginOrKeepTheirSize) {
    const int width = 35, height = 27;
    std::vector<uint8_t> picture(size_t(width) * height * 2, 128);
    // In 2vuy the odd bytes are luma and the even ones chroma, so this draws a pattern in luma
    // from 17 to 215 and leaves the chroma neutral at 128.
    for (size_t i = 1; i < picture.size(); i += 2) picture[i] = uint8_t(16 + i % 200);
    for (const CodecCase &c : kCodecs) {
        SCOPED_TRACE(c.tag);
        const std::string path = wtest::OutputPath(std::string("odd_") + c.codec + ".mov");
        wtest::NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        wtest::VideoTrack video;
        // Either outcome is accepted: a compressor may refuse 35x27, but one that takes it must
        // store exactly that size, not one rounded to its blocks.
        const OSErr begun = video.Begin(movie.movie, c.type, width, height, 600, 24);
        if (begun == noErr) {
            for (int i = 0; i < 3; ++i) ASSERT_EQ(video.Write(picture.data()), noErr);
            ASSERT_EQ(video.End(), noErr);
        }
        // Done before the refused cases are skipped, so a movie without pictures is finished as
        // well.
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);
        if (begun != noErr) continue;
        auto stream = ffref::Probe(path, "v:0");
        EXPECT_EQ(stream["width"], std::to_string(width));
        EXPECT_EQ(stream["height"], std::to_string(height));
        // Gray has one byte a pixel, so the expected 3 * 35 * 27 = 2835 bytes do not depend on how
        // chroma is rounded at odd sizes.
        EXPECT_EQ(ffref::Decode(path, "v:0", "rawvideo -pix_fmt gray").size(),
                  size_t(3) * width * height);
    }
}

// By default MPEG-4 has a key frame every 12 pictures, as libavcodec and the
// ffmpeg command give it, the others one a second.
TEST_F(WriteVideo, KeyFramesComeAtTheCompressorsIntervalByDefaultOrAsOftenAsAsked) {
    // A keyFrameRate of 0 leaves the interval to the compressor; another value is the interval
    // asked for, in pictures.
    struct Case {
        OSType type;
        int32_t keyFrameRate;
        int expectedInterval;
    } cases[] = {
        {kMPEG4VisualCodecType, 0, 12},
        {kMPEG4VisualCodecType, 7, 7},
        {kSorensonCodecType, 10, 10},
        {kSorenson3CodecType, 0, 25},
        {kSorenson3CodecType, 7, 7},
        {kH263CodecType, 0, 25},
    };
    for (const Case &c : cases) {
        const std::string path = wtest::OutputPath("video_keys.mov");
        wtest::NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        wtest::VideoTrack video;
        ASSERT_EQ(video.Begin(movie.movie, c.type, kWidth, kHeight, 600, 24, c.keyFrameRate),
                  noErr);
        for (int i = 0; i < kFrames; ++i)
            ASSERT_EQ(video.Write(wtest::I420To2vuy(Picture(i), kWidth, kHeight).data()), noErr);
        ASSERT_EQ(video.End(), noErr);
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);
        // Counting starts at the first picture: an interval of 12 puts sync samples at 0, 12 and
        // 24, and one of 25 at 0 and 25.
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(video.syncs[i], i % c.expectedInterval == 0)
                << std::hex << c.type << std::dec << " every " << c.keyFrameRate << ", frame " << i;
    }
}

TEST_F(WriteVideo, NtscTimeScaleKeepsExactFrameTimes) {
    const std::string path = wtest::OutputPath("video_ntsc.mov");
    // With 1001 units of 1/30000 second a picture, ten pictures last 10010 units and the last
    // starts at 9009, with no rounding to hide an error.
    ASSERT_TRUE(Write(path, kJPEGCodecType, 30000, 1001, nullptr, 10));
    auto stream = ffref::Probe(path, "v:0");
    EXPECT_EQ(stream["time_base"], "1/30000");
    EXPECT_EQ(stream["r_frame_rate"], "30000/1001");
    EXPECT_EQ(stream["duration_ts"], "10010");
    const auto packets = ffref::ProbePackets(path, "v:0");
    ASSERT_EQ(packets.size(), 10u);
    EXPECT_EQ(packets[9].pts, 9 * 1001);
}

// The pictures go from I420 to 2vuy and back to 4:2:0 in the file, and must still equal the source
// byte for byte, so the two chroma conversions have to cancel out exactly.
TEST_F(WriteVideo, Yuv420IsStoredLosslessly) {
    const std::string path = wtest::OutputPath("video_y420.mov");
    ASSERT_TRUE(Write(path, kYUV420CodecType, 600, 20, nullptr, 4));
    EXPECT_EQ(ffref::Probe(path, "v:0")["codec_tag_string"], "y420");

    // ffmpeg does not read 'y420': the layer's reading side does.
    FSSpec fsSpec;
    NativePathNameToFSSpec(path.c_str(), &fsSpec, 0);
    int16_t ref = 0;
    ASSERT_EQ(OpenMovieFile(&fsSpec, &ref, fsRdPerm), noErr);
    Movie movie = nullptr;
    ASSERT_EQ(NewMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr), noErr);
    Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    ASSERT_NE(track, nullptr);
    Media media = GetTrackMedia(track);
    EXPECT_EQ(GetMediaDuration(media), 80);
    EXPECT_EQ(GetMediaTimeScale(media), 600);
    // Starts empty; GetMediaSample resizes the handle to fit each sample, so one handle serves all
    // four.
    Handle data = NewHandle(0);
    const size_t pictureSize = size_t(kWidth) * kHeight * 3 / 2;
    for (int i = 0; i < 4; ++i) {
        int32_t size = 0, count = 0;
        TimeValue sampleTime = 0, duration = 0;
        int16_t flags = 0;
        // Asks for the sample at a media time, not by number: 20 * i is where picture i starts,
        // and the call must return that same start time.
        ASSERT_EQ(GetMediaSample(media, data, 0, &size, 20 * i, &sampleTime, &duration, nullptr,
                                 nullptr, 1, &count, &flags),
                  noErr);
        EXPECT_EQ(sampleTime, 20 * i);
        EXPECT_EQ(duration, 20);
        // Stops the test on a short sample, which the comparison below would otherwise read past.
        ASSERT_EQ(size_t(size), pictureSize);
        EXPECT_EQ(std::memcmp(*data, Picture(i), pictureSize), 0) << "frame " << i;
    }
    DisposeHandle(data);
    DisposeMovie(movie);
    CloseMovieFile(ref);
}

TEST_F(WriteVideo, SettingsReadBackAsSetAndUnknownSelectorsFail) {
    ComponentInstance ci = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(OpenDefaultComponent(StandardCompressionType, QT_FOURCC('x', 'x', 'x', 'x')), nullptr);
    // The frame rate is a 16.16 fixed-point number, so 30 pictures a second is 30 << 16.
    SCTemporalSettings temporal = {codecHighQuality, 30 << 16, 12};
    ASSERT_EQ(SCSetInfo(ci, scTemporalSettingsType, &temporal), noErr);
    // Zeroed first, so the values checked below can only come from SCGetInfo.
    SCTemporalSettings back = {};
    ASSERT_EQ(SCGetInfo(ci, scTemporalSettingsType, &back), noErr);
    const CodecQ quality = back.temporalQuality;
    const Fixed rate = back.frameRate;
    const int32_t keys = back.keyFrameRate;
    EXPECT_EQ(quality, CodecQ(codecHighQuality));
    EXPECT_EQ(rate, 30 << 16);
    EXPECT_EQ(keys, 12);
    int32_t anything = 0;
    EXPECT_NE(SCGetInfo(ci, QT_FOURCC('x', 'x', 'x', 'x'), &anything), noErr);
    EXPECT_NE(SCSetInfo(ci, QT_FOURCC('x', 'x', 'x', 'x'), &anything), noErr);
    EXPECT_NE(SCCompressSequenceEnd(ci), noErr);  // no sequence begun
    EXPECT_EQ(CloseComponent(ci), noErr);
}

}  // namespace
