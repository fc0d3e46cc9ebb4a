// GetCompressionInfo: the packet geometry of the sound formats, as QuickTime
// reports it. One packet holds samplesPerPacket samples of one channel in
// bytesPerPacket bytes; a frame is one packet for every channel.
#include "platform/qtml/qtml_internal.h"
#include "platform/qtml/sound/mace/mace_geometry.h"

#include <cstring>

namespace {

struct Geometry {
    OSType format;
    int16_t compressionID;
    uint16_t samplesPerPacket;
    uint16_t bytesPerPacket;  // 0: one sample of sampleSize bits
    uint16_t bytesPerSample;  // 0: sampleSize bits
};

constexpr Geometry kGeometries[] = {
    {kSoundNotCompressed, notCompressed, 1, 0, 0},
    {k8BitOffsetBinaryFormat, notCompressed, 1, 0, 0},
    {k16BitBigEndianFormat, notCompressed, 1, 0, 0},
    {k16BitLittleEndianFormat, notCompressed, 1, 0, 0},
    {k24BitFormat, notCompressed, 1, 3, 3},
    {k32BitFormat, notCompressed, 1, 4, 4},
    {k32BitLittleEndianFormat, notCompressed, 1, 4, 4},
    {kFloat32Format, notCompressed, 1, 4, 4},
    {kFloat64Format, notCompressed, 1, 8, 8},
    {kULawCompression, fixedCompression, 1, 1, 2},
    {kALawCompression, fixedCompression, 1, 1, 2},
    {kIMACompression, fixedCompression, 64, 34, 2},
    {kMACE3Compression, fixedCompression, qtml::mace::kSamplesPerPacket,
     qtml::mace::BytesPerPacket(kMACE3Compression), 2},
    {kMACE6Compression, fixedCompression, qtml::mace::kSamplesPerPacket,
     qtml::mace::BytesPerPacket(kMACE6Compression), 2},
    // Variable-rate formats have no fixed packet size.
    {kQDesignCompression, variableCompression, 2048, 0, 2},
    {kQDesign2Compression, variableCompression, 2048, 0, 2},
};

bool IsPcmSampleSize(int16_t sampleSize) {
    return sampleSize == 8 || sampleSize == 16 || sampleSize == 24 || sampleSize == 32;
}

}  // namespace

extern "C" OSErr GetCompressionInfo(int16_t, OSType format, int16_t numChannels,
                                    int16_t sampleSize, CompressionInfoPtr cp) {
    if (!cp || numChannels <= 0) return paramErr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    for (const Geometry &g : kGeometries) {
        if (g.format != format) continue;
        uint16_t bytesPerPacket = g.bytesPerPacket;
        uint16_t bytesPerSample = g.bytesPerSample;
        if (bytesPerPacket == 0 && g.compressionID == notCompressed) {
            // Integer PCM whose width the caller names.
            if (!IsPcmSampleSize(sampleSize)) return paramErr;
            bytesPerPacket = bytesPerSample = uint16_t(sampleSize / 8);
        }
        std::memset(cp, 0, sizeof *cp);
        cp->recordSize = int32_t(sizeof *cp);
        cp->format = format;
        cp->compressionID = g.compressionID;
        cp->samplesPerPacket = g.samplesPerPacket;
        cp->bytesPerPacket = bytesPerPacket;
        cp->bytesPerFrame = uint16_t(bytesPerPacket * numChannels);
        cp->bytesPerSample = bytesPerSample;
        return noErr;
    }
    return badFormat;
}
