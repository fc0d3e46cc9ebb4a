// Host codec ids to QuickTime format codes. An id that is not listed has no
// QuickTime format (0); the bridge then applies its defaults.
//
// The ids are bare numbers because the host's enum CodecType and QuickTime's
// typedef CodecType cannot meet in one file: each row names the host id.
#include "writer/QTWriter.h"

#include <cstddef>

namespace {

struct CodecFormat {
    int32_t codecId;
    OSType format;
};

constexpr CodecFormat kVideoFormats[] = {
    {4, kH261CodecType},                  // CODEC_ID_H261
    {5, kH263CodecType},                  // CODEC_ID_H263
    {12, kMotionJPEGACodecType},          // CODEC_ID_MJPEG
    {13, kMotionJPEGBCodecType},          // CODEC_ID_MJPEGB
    {14, kJPEGCodecType},                 // CODEC_ID_JPEG
    {17, kRawCodecType},                  // CODEC_ID_RAWVIDEO
    {26, kSorensonCodecType},             // CODEC_ID_SVQ1
    {27, kSorenson3CodecType},            // CODEC_ID_SVQ3
    {54, kCinepakCodecType},              // CODEC_ID_CINEPAK
    {1001, kMPEG4VisualCodecType},        // CODEC_ID_MPEG4
};

constexpr CodecFormat kAudioFormats[] = {
    {32, kMACE3Compression},              // CODEC_ID_MACE3
    {33, kMACE6Compression},              // CODEC_ID_MACE6
    {75, k16BitLittleEndianFormat},       // CODEC_ID_PCM_S16LE
    {76, k16BitBigEndianFormat},          // CODEC_ID_PCM_S16BE
    {81, kULawCompression},               // CODEC_ID_PCM_MULAW
    {82, kALawCompression},               // CODEC_ID_PCM_ALAW
    {1000, kQDesign2Compression},         // CODEC_ID_QDM2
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
