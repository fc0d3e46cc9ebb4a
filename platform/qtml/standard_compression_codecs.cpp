// The compressor table.
#include "platform/qtml/standard_compression_codecs.h"

namespace qtml {
namespace {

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
    {kYUV420CodecType, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_YUV420P, "YUV420", 24, nullptr},
    {kRawCodecType, AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_RGB24, "None", 24, nullptr},
    {kJPEGCodecType, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, "Photo - JPEG", 24, nullptr},
    {kMotionJPEGACodecType, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, "Motion JPEG A", 24, nullptr},
    {kMotionJPEGBCodecType, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, "Motion JPEG B", 24, nullptr,
     AV_CODEC_ID_MJPEGB},
    {kMPEG4VisualCodecType, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, "MPEG-4 Video", 24, nullptr},
    {kSorensonCodecType, AV_CODEC_ID_SVQ1, AV_PIX_FMT_YUV410P, "Sorenson Video", 24, nullptr},
    {kCinepakCodecType, AV_CODEC_ID_CINEPAK, AV_PIX_FMT_RGB24, "Cinepak", 24, nullptr},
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
