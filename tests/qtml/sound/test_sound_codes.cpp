// Sound format codes and libavcodec codecs, looked up from both sides of the
// one table: what each code plays, the code other containers' sound gets,
// and which codes the encoder writes.
#include "platform/qtml/sound/sound_codes.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>

namespace {

// Spells a code out for failure messages, high byte first. A byte outside printable ASCII becomes
// a backslash and its decimal value, so 'm', 's', 0, 0x55 reads as ms\0U.
std::string Code(OSType code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? std::string(1, c) : "\\" + std::to_string(int(c));
    }
    return text;
}

// One lookup from code to codec. The width is part of the key, because one code can stand for
// several PCM codecs.
struct PlayCase {
    OSType format;
    int sampleSize;
    AVCodecID codec;
};

// For the 16-bit and uncompressed codes the width picks the codec: the big-endian one gives S8 at
// 8 bits and S24BE at 24. An odd width goes up to the next whole one, so 12 bits plays as 16. The
// offset-binary code ignores the width and stays U8 even at 16.
TEST(SoundCodes, EachCodePlaysItsCodecAtEachWidth) {
    const PlayCase cases[] = {
        {k16BitBigEndianFormat, 8, AV_CODEC_ID_PCM_S8},
        {k16BitBigEndianFormat, 16, AV_CODEC_ID_PCM_S16BE},
        {k16BitBigEndianFormat, 24, AV_CODEC_ID_PCM_S24BE},
        {k16BitBigEndianFormat, 32, AV_CODEC_ID_PCM_S32BE},
        {k16BitLittleEndianFormat, 8, AV_CODEC_ID_PCM_S8},
        {k16BitLittleEndianFormat, 24, AV_CODEC_ID_PCM_S24LE},
        {k16BitLittleEndianFormat, 12, AV_CODEC_ID_PCM_S16LE},
        {k8BitOffsetBinaryFormat, 16, AV_CODEC_ID_PCM_U8},
        {kSoundNotCompressed, 8, AV_CODEC_ID_PCM_U8},
        {kSoundNotCompressed, 16, AV_CODEC_ID_PCM_S16LE},  // the machine's order here
        {k32BitLittleEndianFormat, 32, AV_CODEC_ID_PCM_S32LE},
        {kFloat64Format, 64, AV_CODEC_ID_PCM_F64BE},
        {kIMACompression, 16, AV_CODEC_ID_ADPCM_IMA_QT},
        {kMACE6Compression, 8, AV_CODEC_ID_MACE6},
        {kQDesign2Compression, 16, AV_CODEC_ID_QDM2},
        {QT_FOURCC('m', 's', 0, 0x55), 16, AV_CODEC_ID_MP3},
        {QT_FOURCC('O', 'g', 'g', 'V'), 16, AV_CODEC_ID_VORBIS},
        // Not in the table: libavformat's QuickTime tags.
        {QT_FOURCC('a', 'l', 'a', 'c'), 16, AV_CODEC_ID_ALAC},
        {QT_FOURCC('x', 'y', 'z', 'w'), 16, AV_CODEC_ID_NONE},
    };
    for (const PlayCase &c : cases)
        EXPECT_EQ(qtml::SoundCodecFor(c.format, c.sampleSize), c.codec)
            << Code(c.format) << " at " << c.sampleSize;
}

// One lookup the other way, from a codec to the single code that names it.
struct NameCase {
    AVCodecID codec;
    OSType format;  // 0: the table names none
};

// Several codes can play one codec, but just one may name it. U8 is played by both the
// offset-binary code and the uncompressed one at 8 bits, and the first is the name expected here.
TEST(SoundCodes, SoundWithoutACodeGetsTheOneThatNamesItsCodec) {
    const NameCase cases[] = {
        {AV_CODEC_ID_PCM_U8, k8BitOffsetBinaryFormat},
        {AV_CODEC_ID_PCM_S8, k16BitBigEndianFormat},
        {AV_CODEC_ID_PCM_S16BE, k16BitBigEndianFormat},
        {AV_CODEC_ID_PCM_S16LE, k16BitLittleEndianFormat},
        {AV_CODEC_ID_PCM_S24BE, k24BitFormat},
        {AV_CODEC_ID_PCM_S32BE, k32BitFormat},
        {AV_CODEC_ID_PCM_S32LE, k32BitLittleEndianFormat},
        {AV_CODEC_ID_PCM_F32BE, kFloat32Format},
        {AV_CODEC_ID_PCM_MULAW, kULawCompression},
        {AV_CODEC_ID_ADPCM_IMA_QT, kIMACompression},
        {AV_CODEC_ID_MP3, kMPEGLayer3Format},
        {AV_CODEC_ID_AAC, kMPEG4AudioFormat},
        // Left to libavformat's tags ('in24' for little-endian 24-bit too).
        {AV_CODEC_ID_PCM_S24LE, 0},
        {AV_CODEC_ID_MACE3, 0},
        {AV_CODEC_ID_ADPCM_MS, 0},
        {AV_CODEC_ID_FLAC, 0},
    };
    for (const NameCase &c : cases) {
        const OSType named = qtml::NamedSoundFormat(c.codec);
        EXPECT_EQ(named, c.format) << avcodec_get_name(c.codec) << " got " << Code(named);
        // Both ways agree: the named code plays the codec back.
        if (named != 0) {
            EXPECT_NE(qtml::FindSoundFormat(named, 0), nullptr);
            // The codec alone doesn't tell which width its code needs, so one matching width is
            // enough. S8, for instance, comes back from the 16-bit big-endian code at 8 bits but
            // not at 16.
            bool playsBack = false;
            for (int width : {8, 16, 24, 32, 64})
                playsBack |= qtml::SoundCodecFor(named, width) == c.codec;
            EXPECT_TRUE(playsBack) << Code(named);
        }
    }
}

// The bits expected in a table row. Zero is a real value, held by the MACE and QDesign 2 rows, and
// must not be read as "not written".
struct WrittenCase {
    OSType format;
    int bits;  // -1: not written
};

TEST(SoundCodes, TheEncoderWritesTheseCodesOnly) {
    const WrittenCase cases[] = {
        {k16BitBigEndianFormat, 16}, {k16BitLittleEndianFormat, 16}, {kULawCompression, 8},
        {kALawCompression, 8},       {kIMACompression, 4},           {kMACE3Compression, 0},
        {kMACE6Compression, 0},      {kSoundNotCompressed, -1},      {k24BitFormat, -1},
        {kFloat32Format, -1},        {kQDesign2Compression, 0},      {kMPEG4AudioFormat, -1},
    };
    for (const WrittenCase &c : cases) {
        // A missing row ends the test here, since the next check reads through the pointer.
        const qtml::SoundFormatRow *row = qtml::FindSoundFormat(c.format, 0);
        ASSERT_NE(row, nullptr) << Code(c.format);
        EXPECT_EQ(row->writtenBits, c.bits) << Code(c.format);
    }
    // A code unknown to the table has no row at all, which differs from a row marked -1.
    EXPECT_EQ(qtml::FindSoundFormat(QT_FOURCC('x', 'y', 'z', 'w'), 0), nullptr);
}

}  // namespace
