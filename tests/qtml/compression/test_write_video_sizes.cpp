// Every compressor at the largest pictures its encoder codes and just past
// them: the begin refuses what the encoder cannot code (codecSizeErr), and
// the largest accepted size really compresses a frame where the picture is
// small enough to allocate in a test.
#include "tests/qtml/support/write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>

namespace {

// Pictures up to this many pixels are compressed; larger ones only begun
// (their pixels stay untouched address space).
constexpr long kMaxCompressedPixels = 8L * 1000 * 1000;

struct SizeCase {
    const char *name;
    OSType type;
    int width, height;
    bool codes;
};

std::string CaseName(const ::testing::TestParamInfo<SizeCase> &info) {
    return std::string(info.param.name) + "_" + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height);
}

const SizeCase kSizes[] = {
    // Raw pictures: libavcodec's own picture-size limit only.
    {"raw", kRawCodecType, 8191, 32139, true},
    {"raw", kRawCodecType, 8191, 32140, false},
    {"raw", kRawCodecType, 16, 32767, true},
    {"y420", kYUV420CodecType, 8191, 32139, true},
    {"y420", kYUV420CodecType, 8191, 32140, false},
    // JPEG: the encoder's packet reserve per macroblock must fit an int.
    {"jpeg", kJPEGCodecType, 8176, 21680, true},
    {"jpeg", kJPEGCodecType, 8176, 21681, false},
    {"jpeg", kJPEGCodecType, 16, 32767, true},
    {"mjpa", kMotionJPEGACodecType, 8176, 21680, true},
    {"mjpa", kMotionJPEGACodecType, 8176, 21681, false},
    {"mjpb", kMotionJPEGBCodecType, 8176, 21680, true},
    {"mjpb", kMotionJPEGBCodecType, 8176, 21681, false},
    {"mjpb", kMotionJPEGBCodecType, 16, 32767, true},
    // MPEG-4: 13-bit dimensions.
    {"mp4v", kMPEG4VisualCodecType, 8191, 8191, true},
    {"mp4v", kMPEG4VisualCodecType, 16, 8191, true},
    {"mp4v", kMPEG4VisualCodecType, 16, 8192, false},
    {"mp4v", kMPEG4VisualCodecType, 8191, 8192, false},
    // SVQ1: 12-bit dimensions, and a bit budget that must fit an int
    // (the encoder aborts past it, as at 3840x2160).
    {"svq1", kSorensonCodecType, 4095, 16, true},
    {"svq1", kSorensonCodecType, 4096, 16, false},
    {"svq1", kSorensonCodecType, 16, 4095, true},
    {"svq1", kSorensonCodecType, 16, 4096, false},
    {"svq1", kSorensonCodecType, 2048, 3728, true},
    {"svq1", kSorensonCodecType, 2048, 3729, false},
    {"svq1", kSorensonCodecType, 3728, 2048, true},
    {"svq1", kSorensonCodecType, 3729, 2048, false},
    {"svq1", kSorensonCodecType, 3840, 2160, false},
    // SVQ3: 12-bit dimensions in its sequence header.
    {"svq3", kSorenson3CodecType, 4095, 16, true},
    {"svq3", kSorenson3CodecType, 4096, 16, false},
    {"svq3", kSorenson3CodecType, 16, 4095, true},
    {"svq3", kSorenson3CodecType, 16, 4096, false},
    {"svq3", kSorenson3CodecType, 4095, 4095, true},
    // Cinepak: whole 4x4 blocks.
    {"cvid", kCinepakCodecType, 8188, 16, true},
    {"cvid", kCinepakCodecType, 8190, 16, false},
    {"cvid", kCinepakCodecType, 16, 32764, true},
    {"cvid", kCinepakCodecType, 16, 32767, false},
    // H.263 and H.261: their standard sizes only, the largest and past it.
    {"h263", kH263CodecType, 1408, 1152, true},
    {"h263", kH263CodecType, 1408, 1168, false},
    {"h263", kH263CodecType, 128, 96, true},
    {"h263", kH263CodecType, 144, 176, false},
    {"h261", kH261CodecType, 352, 288, true},
    {"h261", kH261CodecType, 368, 288, false},
    {"h261", kH261CodecType, 176, 144, true},
    {"h261", kH261CodecType, 320, 240, false},
};

class CompressorSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    wtest::QuickTimeStarted started_;
};

TEST_P(CompressorSizes, TheBeginRefusesWhatTheEncoderCannotCode) {
    const SizeCase &c = GetParam();
    const size_t rowBytes = size_t(c.width) * 2, bytes = rowBytes * size_t(c.height);
    const bool compress = c.codes && long(c.width) * c.height <= kMaxCompressedPixels;
    void *pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pixels, MAP_FAILED);
    if (compress) std::memset(pixels, 128, bytes);

    GWorldPtr world = nullptr;
    const Rect bounds = {0, 0, int16_t(c.height), int16_t(c.width)};
    ASSERT_EQ(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, pixels,
                                 int32_t(rowBytes)),
              noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    ComponentInstance ci =
        OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    ASSERT_NE(ci, nullptr);
    SCDefaultPixMapSettings(ci, pm, 1);
    SCSpatialSettings spatial = {};
    SCGetInfo(ci, scSpatialSettingsType, &spatial);
    spatial.codecType = c.type;
    SCSetInfo(ci, scSpatialSettingsType, &spatial);

    ImageDescriptionHandle desc = nullptr;
    const ComponentResult begun = SCCompressSequenceBegin(ci, pm, nullptr, &desc);
    if (c.codes) {
        EXPECT_EQ(begun, noErr);
        if (begun == noErr) {
            EXPECT_EQ((*desc)->width, c.width);
            EXPECT_EQ((*desc)->height, c.height);
        }
        if (begun == noErr && compress) {
            Handle data = nullptr;
            int32_t size = 0;
            EXPECT_EQ(SCCompressSequenceFrame(ci, pm, nullptr, &data, &size, nullptr), noErr);
            EXPECT_GT(size, 0);
        }
    } else {
        EXPECT_EQ(begun, codecSizeErr);
        EXPECT_EQ(desc, nullptr);
    }
    if (begun == noErr) SCCompressSequenceEnd(ci);
    CloseComponent(ci);
    DisposeGWorld(world);
    munmap(pixels, bytes);
}

INSTANTIATE_TEST_SUITE_P(Largest, CompressorSizes, ::testing::ValuesIn(kSizes), CaseName);

}  // namespace
