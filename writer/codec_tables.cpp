// Host codec ids to QuickTime format codes. An id that is not listed has no
// QuickTime format (0); the bridge then applies its defaults.
#include "writer/QTWriter.h"

#include <cstddef>

namespace {

struct CodecFormat {
    int32_t codecId;
    OSType format;
};

constexpr CodecFormat kVideoFormats[] = {
    {4, kH261CodecType},
    {5, kH263CodecType},
    {12, kMotionJPEGACodecType},
    {13, kMotionJPEGBCodecType},
    {14, kJPEGCodecType},
    {17, kRawCodecType},
    {26, kSorensonCodecType},
    {27, kSorenson3CodecType},
    {54, kCinepakCodecType},
    {1001, kMPEG4VisualCodecType},
};

constexpr CodecFormat kAudioFormats[] = {
    {32, kMACE3Compression},
    {33, kMACE6Compression},
    {75, k16BitLittleEndianFormat},
    {76, k16BitBigEndianFormat},
    {81, kULawCompression},
    {82, kALawCompression},
    {1000, kQDesign2Compression},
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
