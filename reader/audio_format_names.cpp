// Display names of sound formats.
#include "reader/QTReader.h"

#include <cstring>

namespace {

struct FormatName {
    OSType format;
    const char *name;
};

const FormatName kFormatNames[] = {
    {QT_FOURCC('.', 'm', 'p', '3'), "MPEG Layer 3, CBR & VBR"},
    {QT_FOURCC('2', '3', 'n', 'i'), "32-bit little endian integer"},
    {QT_FOURCC('M', 'A', 'C', '3'), "MACE 3:1"},
    {QT_FOURCC('O', 'p', 'u', 's'), "Opus"},
    {QT_FOURCC('M', 'A', 'C', '6'), "MACE 6:1"},
    {QT_FOURCC('N', 'O', 'N', 'E'), "Not compressed"},
    {QT_FOURCC('Q', 'D', 'M', '2'), "QDesign2 music"},
    {QT_FOURCC('Q', 'D', 'M', 'C'), "QDesign music"},
    {QT_FOURCC('Q', 'c', 'l', 'p'), "QUALCOMM PureVoice"},
    {QT_FOURCC('a', 'c', '-', '3'), "AC-3"},
    {QT_FOURCC('a', 'l', 'a', 'c'), "Apple Lossless"},
    {QT_FOURCC('a', 'l', 'a', 'w'), "aLaw 2:1"},
    {QT_FOURCC('c', 'd', 'x', '2'), "CD/XA 2:1"},
    {QT_FOURCC('c', 'd', 'x', '4'), "CD/XA 4:1"},
    {QT_FOURCC('d', 'v', 'c', 'a'), "DV Audio"},
    {QT_FOURCC('f', 'L', 'a', 'C'), "FLAC"},
    {QT_FOURCC('f', 'l', '3', '2'), "32-bit floating point"},
    {QT_FOURCC('f', 'l', '6', '4'), "64-bit floating point"},
    {QT_FOURCC('i', 'm', 'a', '4'), "IMA 4:1"},
    {QT_FOURCC('i', 'n', '2', '4'), "24-bit integer"},
    {QT_FOURCC('i', 'n', '3', '2'), "32-bit integer"},
    {QT_FOURCC('m', 'p', '4', 'a'), "AAC"},
    {QT_FOURCC('m', 's', 0x00, 0x02), "Microsoft ADPCM - ACM code 2"},
    {QT_FOURCC('m', 's', 0x00, 0x11), "DVI/Intel IMA ADPCM - ACM code 17"},
    {QT_FOURCC('m', 's', 0x00, 'U'), "MPEG Layer 3, CBR only"},
    {QT_FOURCC('r', 'a', 'w', ' '), "8-bit offset binary"},
    {QT_FOURCC('s', 'o', 'w', 't'), "16-bit little endian"},
    {QT_FOURCC('t', 'w', 'o', 's'), "16-bit big endian"},
    {QT_FOURCC('u', 'l', 'a', 'w'), "uLaw 2:1"},
};

// Codings of MPEG-4 sound by their object type (MP4 registration authority).
struct ObjectTypeName {
    uint8_t objectType;
    const char *name;
};

const ObjectTypeName kObjectTypeNames[] = {
    {0x40, "AAC"},          {0x66, "AAC"},  {0x67, "AAC"},  {0x68, "AAC"},
    {0x69, "MPEG-2 Audio"}, {0x6B, "MPEG-1 Audio"},         {0xA5, "AC-3"},
    {0xA6, "Enhanced AC-3"}, {0xA9, "DTS"}, {0xAD, "Opus"}, {0xC1, "FLAC"},
    {0xDD, "Vorbis"},       {0xE1, "QUALCOMM PureVoice"},
};

}  // namespace

void GetAudioFormatName(char out[40], OSType format, uint8_t objectType) {
    memset(out, 0, 40);
    if (format == QT_FOURCC('m', 'p', '4', 'a')) {
        for (const ObjectTypeName &entry : kObjectTypeNames) {
            if (entry.objectType == objectType) {
                strncpy(out, entry.name, 39);
                return;
            }
        }
    }
    const char *name = "Unknown codec";
    for (const FormatName &entry : kFormatNames) {
        if (entry.format == format) {
            name = entry.name;
            break;
        }
    }
    strncpy(out, name, 39);
}
