// The compressor table, with the picture sizes each encoder can code.
#include "platform/qtml/compression/standard_compression_codecs.h"

#include "platform/qtml/svq3/sequence_header.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <climits>
#include <cstdint>

namespace qtml {
namespace {

// libavcodec's own limit on any picture it allocates.
bool FitsLibavcodec(int width, int height) {
    return width > 0 && height > 0 && av_image_check_size(unsigned(width), unsigned(height), 0,
                                                          nullptr) == 0;
}

int64_t BlocksOf16(int width, int height) {
    return int64_t((width + 15) / 16) * int64_t((height + 15) / 16);
}

// The MPEG-family encoders (JPEG, MPEG-4) reserve 3100 bytes per macroblock
// plus 10000 for each packet; past INT_MAX the first frame fails.
bool FitsMacroblockPacket(int width, int height) {
    return BlocksOf16(width, height) * 3100 + 10000 + 64 <= INT_MAX;
}

bool IsAnySize(int width, int height) { return FitsLibavcodec(width, height); }

// JPEG frames carry 16-bit dimensions.
bool IsJpegSize(int width, int height) {
    return FitsLibavcodec(width, height) && width <= 65535 && height <= 65535 &&
           FitsMacroblockPacket(width, height);
}

// The MPEG-4 video object layer holds 13-bit dimensions.
bool IsMpeg4Size(int width, int height) {
    return FitsLibavcodec(width, height) && width <= 8191 && height <= 8191 &&
           FitsMacroblockPacket(width, height);
}

// SVQ1 frame headers hold 12-bit dimensions. Its encoder budgets 9000 bytes
// per 16x16 block and counts that budget in bits as an int: once it passes
// INT_MAX the encoder aborts on an assertion (3840x2160 does), so such
// pictures are refused here.
bool IsSorensonSize(int width, int height) {
    return FitsLibavcodec(width, height) && width <= 4095 && height <= 4095 &&
           (BlocksOf16(width, height) * 9000 + 16384) * 8 <= INT_MAX;
}

// Sorenson Video 3's sequence header holds 12-bit dimensions.
bool IsSorenson3Size(int width, int height) {
    return FitsLibavcodec(width, height) && svq3::SizeAllowed(width, height);
}

// Cinepak codes 4x4 blocks and 16-bit dimensions.
bool IsCinepakSize(int width, int height) {
    return FitsLibavcodec(width, height) && width % 4 == 0 && height % 4 == 0 &&
           width <= 65535 && height <= 65535;
}

bool IsH263Size(int width, int height) {
    // sub-QCIF, QCIF, CIF, 4CIF, 16CIF
    return (width == 128 && height == 96) || (width == 176 && height == 144) ||
           (width == 352 && height == 288) || (width == 704 && height == 576) ||
           (width == 1408 && height == 1152);
}

bool IsH261Size(int width, int height) {
    return (width == 176 && height == 144) || (width == 352 && height == 288);
}

constexpr Compressor kCompressors[] = {
    {kYUV420CodecType, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_YUV420P, "YUV420", 24, IsAnySize},
    {kRawCodecType, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_RGB24, "None", 24, IsAnySize},
    {kJPEGCodecType, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, "Photo - JPEG", 24, IsJpegSize},
    {kMotionJPEGACodecType, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, "Motion JPEG A", 24,
     IsJpegSize},
    {kMotionJPEGBCodecType, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, "Motion JPEG B", 24,
     IsJpegSize, AV_CODEC_ID_MJPEGB},
    {kMPEG4VisualCodecType, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, "MPEG-4 Video", 24,
     IsMpeg4Size},
    {kSorensonCodecType, AV_CODEC_ID_SVQ1, AV_PIX_FMT_YUV410P, "Sorenson Video", 24,
     IsSorensonSize},
    {kSorenson3CodecType, AV_CODEC_ID_SVQ3, AV_PIX_FMT_YUVJ420P, "Sorenson Video 3", 24,
     IsSorenson3Size, AV_CODEC_ID_NONE, EncoderKind::Sorenson3, QT_FOURCC('S', 'M', 'I', ' '), true},
    {kCinepakCodecType, AV_CODEC_ID_CINEPAK, AV_PIX_FMT_RGB24, "Cinepak", 24, IsCinepakSize},
    {kH263CodecType, AV_CODEC_ID_H263, AV_PIX_FMT_YUV420P, "H.263", 24, IsH263Size},
    {kH261CodecType, AV_CODEC_ID_H261, AV_PIX_FMT_YUV420P, "H.261", 24, IsH261Size},
};

}  // namespace

const Compressor *FindCompressor(OSType type) {
    for (const Compressor &c : kCompressors)
        if (c.type == type) return &c;
    return nullptr;
}

}  // namespace qtml
