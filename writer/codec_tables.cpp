// Host codec ids to QuickTime format codes. An id that is not listed has no
// QuickTime format (0); the bridge then applies its defaults.
#include "writer/QTWriter.h"
#include "hostav/codec_ids.h"

#include <cstddef>

namespace {

struct CodecFormat {
    int32_t codecId;
    OSType format;
};

constexpr CodecFormat kVideoFormats[] = {
    {CODEC_ID_H261, kH261CodecType},
    {CODEC_ID_H263, kH263CodecType},
    {CODEC_ID_MJPEG, kMotionJPEGACodecType},
    {CODEC_ID_MJPEGB, kMotionJPEGBCodecType},
    {CODEC_ID_JPEG, kJPEGCodecType},
    {CODEC_ID_RAWVIDEO, kRawCodecType},
    {CODEC_ID_SVQ1, kSorensonCodecType},
    {CODEC_ID_SVQ3, kSorenson3CodecType},
    {CODEC_ID_CINEPAK, kCinepakCodecType},
    {CODEC_ID_MPEG4, kMPEG4VisualCodecType},
};

constexpr CodecFormat kAudioFormats[] = {
    {CODEC_ID_MACE3, kMACE3Compression},
    {CODEC_ID_MACE6, kMACE6Compression},
    {CODEC_ID_PCM_S16LE, k16BitLittleEndianFormat},
    {CODEC_ID_PCM_S16BE, k16BitBigEndianFormat},
    {CODEC_ID_PCM_MULAW, kULawCompression},
    {CODEC_ID_PCM_ALAW, kALawCompression},
    {CODEC_ID_QDM2, kQDesign2Compression},
};

template <size_t N>
OSType Lookup(const CodecFormat (&table)[N], int32_t codecId) {
    for (const CodecFormat &entry : table) {
        if (entry.codecId == codecId) return entry.format;
    }
    return 0;
}

}  // namespace

OSType CQTWriter::VideoFormatForCodec(int32_t codecId) { return Lookup(kVideoFormats, codecId); }

OSType CQTWriter::AudioFormatForCodec(int32_t codecId) { return Lookup(kAudioFormats, codecId); }
