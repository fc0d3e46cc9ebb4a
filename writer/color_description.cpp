// The pictures' colours, stored with their description as QuickTime 7's
// 'colr' extension of type 'nclc', as ffmpeg's mov muxer stores them.
#include "writer/QTWriter.h"

#include <cstdio>
#include <cstring>

namespace {

// 0 and 3 are reserved codes, 2 says nothing; a matrix of 0 is RGB's.
bool Known(int32_t code) { return code > 0 && code != 2 && code != 3 && code <= 0xFFFF; }
bool KnownMatrix(int32_t code) { return code == 0 || Known(code); }

// Compressors that store the pictures as RGB: their matrix is RGB's,
// whatever the source's was.
bool StoresRgb(OSType compressionType) {
    return compressionType == kRawCodecType || compressionType == kCinepakCodecType;
}

constexpr uint16_t kRgbMatrix = 0;

}  // namespace

void CQTWriter::SetColors(int32_t primaries, int32_t transfer, int32_t matrix) {
    colorPrimaries = primaries;
    colorTransfer = transfer;
    colorMatrix = matrix;
}

// Only colours known in full are described (a guess would be worse than
// none); an RGB-coded format needs no matrix.
int CQTWriter::DescribeColors() {
    const bool rgb = StoresRgb(compressionType);
    if (!Known(colorPrimaries) || !Known(colorTransfer) || (!rgb && !KnownMatrix(colorMatrix)))
        return 0;
    // The extension's data is the atom's: big-endian, as in the file.
    const NCLCColorInfoImageDescriptionExtension colr = {
        EndianU32_NtoB(kVideoColorInfoImageDescriptionExtensionType),
        EndianU16_NtoB(uint16_t(colorPrimaries)), EndianU16_NtoB(uint16_t(colorTransfer)),
        EndianU16_NtoB(rgb ? kRgbMatrix : uint16_t(colorMatrix))};
    Handle extension = NewHandle(sizeof colr);
    if (!extension) {
        lastError = memFullErr;
        printf("colour description error\n");
        return -1;
    }
    memcpy(*extension, &colr, sizeof colr);
    lastError = AddImageDescriptionExtension(imageDesc, extension,
                                             kColorInfoImageDescriptionExtension);
    DisposeHandle(extension);
    if (lastError != noErr) {
        printf("colour description error\n");
        return -1;
    }
    return 0;
}
