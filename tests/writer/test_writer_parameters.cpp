// The writer's codec tables, its Pascal-string copy and its setters: no
// QuickTime call is involved.
#include "writer/QTWriter.h"
#include "qt_plugin/codec_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string FourCC(OSType code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

struct CodecCase {
    int32_t id;
    const char *format;  // "" for no format
};

TEST(WriterCodecTables, VideoIdsMapToCompressorTypes) {
    const CodecCase cases[] = {
        {4, "h261"}, {5, "h263"},  {12, "mjpa"}, {13, "mjpb"}, {14, "jpeg"},
        {17, "raw "}, {26, "SVQ1"}, {27, "SVQ3"}, {54, "cvid"}, {1001, "mp4v"},
        // Ids between listed ones, other kinds and the module's own ids.
        {6, ""}, {11, ""}, {15, ""}, {16, ""}, {0, ""}, {-1, ""}, {76, ""},
        {CODEC_ID_MPEG4_QT, ""}, {CODEC_ID_MPEG4AAC_QT, ""},
    };
    for (const auto &c : cases) {
        const OSType format = CQTWriter::VideoFormatForCodec(c.id);
        if (*c.format)
            EXPECT_EQ(FourCC(format), c.format) << "id " << c.id;
        else
            EXPECT_EQ(format, 0u) << "id " << c.id;
    }
}

TEST(WriterCodecTables, AudioIdsMapToSoundFormats) {
    const CodecCase cases[] = {
        {32, "MAC3"}, {33, "MAC6"}, {75, "sowt"}, {76, "twos"},
        {81, "ulaw"}, {82, "alaw"}, {1000, "QDM2"},
        {34, ""}, {74, ""}, {-1, ""}, {1001, ""},
        {CODEC_ID_MPEG4_QT, ""}, {CODEC_ID_MPEG4AAC_QT, ""},
    };
    for (const auto &c : cases) {
        const OSType format = CQTWriter::AudioFormatForCodec(c.id);
        if (*c.format)
            EXPECT_EQ(FourCC(format), c.format) << "id " << c.id;
        else
            EXPECT_EQ(format, 0u) << "id " << c.id;
    }
}

TEST(WriterPascalString, CopiesAtMost255CharactersBehindALengthByte) {
    for (size_t length : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(1000)}) {
        std::string text(length, 'a');
        for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
        unsigned char *copy = CStringToStr255(text.c_str());
        ASSERT_NE(copy, nullptr);
        const size_t expected = length < 255 ? length : 255;
        EXPECT_EQ(copy[0], expected) << length;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(copy) + 1, expected), text.substr(0, expected));
        free(copy);
    }
}

TEST(WriterSetters, SoundRatesBecome16Dot16AndRatesThatDoNotFitBecomeZero) {
    struct RateCase {
        int32_t hz;
        UnsignedFixed stored;
    } cases[] = {
        {44100, 44100u << 16}, {8000, 8000u << 16}, {65535, 65535u << 16},
        // 65536 Hz and more would wrap the 16.16 field into another rate.
        {65536, 0}, {96000, 0}, {-44100, 0}, {0, 0},
    };
    for (const auto &c : cases) {
        CQTWriter writer;
        writer.SetAudioInput(2, c.hz, 16);
        writer.SetAudioOutput(1, c.hz, 16);
        EXPECT_EQ(writer.inputSound.sampleRate, c.stored) << c.hz;
        EXPECT_EQ(writer.outputSound.sampleRate, c.stored) << c.hz;
        EXPECT_EQ(writer.inputSound.numChannels, 2);
        EXPECT_EQ(writer.outputSound.numChannels, 1);
        EXPECT_EQ(writer.inputSound.sampleSize, 16);
    }
}

TEST(WriterSetters, AudioFormatsResetTheDescriptionsFlagsAndBuffers) {
    CQTWriter writer;
    writer.outputSound.flags = 0x80;
    writer.outputSound.sampleCount = 99;
    writer.inputSound.reserved = 5;
    writer.SetAudioFormats(kSoundNotCompressed, k16BitBigEndianFormat);
    EXPECT_EQ(writer.inputSound.format, kSoundNotCompressed);
    EXPECT_EQ(writer.outputSound.format, k16BitBigEndianFormat);
    EXPECT_EQ(writer.outputSound.flags, 0);
    EXPECT_EQ(writer.outputSound.sampleCount, 0);
    EXPECT_EQ(writer.inputSound.reserved, 0);
}

}  // namespace

namespace {

TEST(WriterVideoCoding, QuantisersMapToSpatialQualities) {
    const struct {
        int32_t quantiser;
        CodecQ quality;
    } cases[] = {
        {-5, codecMaxQuality}, {0, codecMaxQuality},  {1, codecMaxQuality},
        {2, codecHighQuality}, {3, codecNormalQuality},
        // 21 even steps from normal (512) down to min (0), rounded up.
        {4, 488}, {13, 269}, {14, codecLowQuality}, {15, 220}, {23, 25},
        {24, codecMinQuality}, {31, codecMinQuality},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CQTWriter::SpatialQualityForQuantiser(c.quantiser), c.quality)
            << "quantiser " << c.quantiser;
}

TEST(WriterVideoCoding, ClearingReturnsToTheCompressorsDefaults) {
    CQTWriter writer;
    writer.SetVideoQuality(codecLowQuality);
    writer.SetKeyFrameRate(7);
    EXPECT_TRUE(writer.qualityChosen);
    EXPECT_EQ(writer.chosenQuality, CodecQ(codecLowQuality));
    EXPECT_EQ(writer.chosenKeyFrameRate, 7);
    writer.SetKeyFrameRate(-3);  // no interval: the default
    EXPECT_EQ(writer.chosenKeyFrameRate, 0);
    writer.ClearVideoCoding();
    EXPECT_FALSE(writer.qualityChosen);
    EXPECT_EQ(writer.chosenKeyFrameRate, 0);
}

}  // namespace
