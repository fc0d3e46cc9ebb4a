// The names the reader gives sound formats, from its table of them, MPEG-4
// sound by its object type.
#include "reader/QTReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(AudioFormatName, NamesFromTheTable) {
    struct Case {
        OSType format;
        const char *name;
        uint8_t objectType = 0;  // of MPEG-4 sound
    };
    const Case cases[] = {
        {QT_FOURCC('i', 'm', 'a', '4'), "IMA 4:1"},
        {QT_FOURCC('t', 'w', 'o', 's'), "16-bit big endian"},
        {QT_FOURCC('r', 'a', 'w', ' '), "8-bit offset binary"},
        {QT_FOURCC('m', 's', 0x00, 0x11), "DVI/Intel IMA ADPCM - ACM code 17"},
        {QT_FOURCC('m', 's', 0x00, 'U'), "MPEG Layer 3, CBR only"},
        {QT_FOURCC('.', 'm', 'p', '3'), "MPEG Layer 3, CBR & VBR"},
        {QT_FOURCC('m', 'p', '4', 'a'), "AAC"},
        {QT_FOURCC('m', 'p', '4', 'a'), "MPEG-1 Audio", 0x6B},
        {QT_FOURCC('m', 'p', '4', 'a'), "DTS", 0xA9},
        {QT_FOURCC('m', 'p', '4', 'a'), "AAC", 0x01},  // an object type of no sound: the format's name
        {QT_FOURCC('t', 'w', 'o', 's'), "16-bit big endian", 0x6B},  // only MPEG-4 sound has one
        {QT_FOURCC('a', 'c', '-', '3'), "AC-3"},
        {QT_FOURCC('O', 'p', 'u', 's'), "Opus"},
        {QT_FOURCC('f', 'L', 'a', 'C'), "FLAC"},
        {QT_FOURCC('a', 'l', 'a', 'c'), "Apple Lossless"},
        {QT_FOURCC('z', 'z', 'z', 'z'), "Unknown codec"},
        {0, "Unknown codec"},
    };
    for (const Case &c : cases) {
        char out[40];
        memset(out, 'x', sizeof out);
        GetAudioFormatName(out, c.format, c.objectType);
        EXPECT_STREQ(out, c.name);
        for (size_t i = strlen(c.name); i < sizeof out; ++i) EXPECT_EQ(out[i], 0);
    }
}

}  // namespace
