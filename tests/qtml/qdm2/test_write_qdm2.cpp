// QDesign Music 2 through QuickTime's sound converter calls: what opens,
// the packet geometry and the compression parameters (the 'wave' atoms the
// decoders read), the bit rate chosen before the conversion begins (also
// through the parameters), block sizes of whole packets, and the packets
// held back until the end gives them out.
#include "tests/qtml/qdm2/qdm2_decoding.h"
#include "tests/qtml/support/write_support.h"

#include "platform/qtml/qdm2/encoder.h"
#include "platform/qtml/qdm2/stream_settings.h"
#include "platform/qtml/qtml_testing.h"
#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using qtml::qdm2::StreamSettings;

constexpr OSType kBitRate = QT_FOURCC('c', 'b', 'r', 't');

class WriteQdm2 : public ::testing::Test {
protected:
    wtest::QuickTimeStarted started_;

    SoundConverter Open(int16_t channels, int32_t rate) {
        SoundComponentData input = {0, kSoundNotCompressed, channels, 16,
                                    UnsignedFixed(rate) << 16, 0, nullptr, 0};
        SoundComponentData output = input;
        output.format = kQDesign2Compression;
        SoundConverter sc = nullptr;
        lastOpen_ = SoundConverterOpen(&input, &output, &sc);
        return sc;
    }
    // The geometry and parameters the converter gives.
    struct Given {
        int16_t compressionID = 0;
        uint16_t samplesPerPacket = 0, bytesPerPacket = 0, bytesPerFrame = 0;
        std::vector<uint8_t> params;
    };
    Given Ask(SoundConverter sc) {
        Given g;
        CompressionInfo info = {};
        EXPECT_EQ(SoundConverterGetInfo(sc, siCompressionFactor, &info), noErr);
        g.compressionID = info.compressionID;
        g.samplesPerPacket = info.samplesPerPacket;
        g.bytesPerPacket = info.bytesPerPacket;
        g.bytesPerFrame = info.bytesPerFrame;
        Handle params = nullptr;
        EXPECT_EQ(SoundConverterGetInfo(sc, siCompressionParams, &params), noErr);
        if (params) {
            g.params.assign(*params, *params + GetHandleSize(params));
            DisposeHandle(params);
        }
        return g;
    }
    OSErr lastOpen_ = noErr;
};

TEST_F(WriteQdm2, OpensForOneOrTwoChannelsFrom8000To48000Hz) {
    const struct {
        int16_t channels;
        int32_t rate;
        bool opens;
    } cases[] = {{1, 8000, true},  {2, 48000, true},  {2, 22050, true}, {1, 44100, true},
                 {3, 44100, false}, {1, 7999, false}, {2, 48001, false}};
    for (const auto &c : cases) {
        SoundConverter sc = Open(c.channels, c.rate);
        EXPECT_EQ(lastOpen_ == noErr, c.opens) << c.channels << " " << c.rate;
        EXPECT_EQ(sc != nullptr, c.opens);
        if (sc) SoundConverterClose(sc);
    }
}

// Variable compression of 4096 samples a packet, the packet's bytes per
// frame; the parameters are the stream's atoms, the default bit rate's.
TEST_F(WriteQdm2, GivesThePacketGeometryAndTheDecodersAtoms) {
    SoundConverter sc = Open(2, 44100);
    ASSERT_NE(sc, nullptr);
    const Given g = Ask(sc);
    const StreamSettings stream = qdm2test::Settings(44100, 2);
    EXPECT_EQ(g.compressionID, variableCompression);
    EXPECT_EQ(g.samplesPerPacket, 4096);
    EXPECT_EQ(g.bytesPerFrame, stream.packetBytes);
    EXPECT_EQ(g.bytesPerPacket, stream.packetBytes / 2);
    EXPECT_EQ(g.params, qtml::qdm2::WaveAtoms(stream));
    int16_t channels = 2;
    EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionChannels, &channels), noErr);
    channels = 1;
    EXPECT_NE(SoundConverterSetInfo(sc, siCompressionChannels, &channels), noErr);
    SoundConverterClose(sc);
}

// The bit rate chosen before the conversion: the packets' size, the
// parameters and the geometry follow; once it has begun the rate stays.
// QuickTime 7's converters do not know the selector.
TEST_F(WriteQdm2, TheBitRateIsChosenBeforeTheConversionBegins) {
    SoundConverter sc = Open(2, 44100);
    ASSERT_NE(sc, nullptr);
    uint32_t rate = 128000;
    ASSERT_EQ(SoundConverterSetInfo(sc, kBitRate, &rate), noErr);
    const StreamSettings asked = qdm2test::Settings(44100, 2, 128000);
    Given g = Ask(sc);
    EXPECT_EQ(g.bytesPerFrame, asked.packetBytes);
    EXPECT_EQ(g.params, qtml::qdm2::WaveAtoms(asked));
    // The parameters a client hands back (those of another rate) take it.
    const std::vector<uint8_t> other = qtml::qdm2::WaveAtoms(qdm2test::Settings(44100, 2, 32000));
    std::vector<uint8_t> buffer = other;
    EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionParams, buffer.data()), noErr);
    EXPECT_EQ(Ask(sc).params, other);
    // Those of another rate of sound or channel count are refused.
    buffer = qtml::qdm2::WaveAtoms(qdm2test::Settings(48000, 2));
    EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionParams, buffer.data()), paramErr);
    buffer = qtml::qdm2::WaveAtoms(qdm2test::Settings(44100, 1));
    EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionParams, buffer.data()), paramErr);
    ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
    rate = 64000;
    EXPECT_NE(SoundConverterSetInfo(sc, kBitRate, &rate), noErr);
    EXPECT_EQ(Ask(sc).params, other);
    SoundConverterClose(sc);

    QTMLTestSetQuickTime7SoundConverters(1);
    sc = Open(2, 44100);
    ASSERT_NE(sc, nullptr);
    rate = 128000;
    EXPECT_EQ(SoundConverterSetInfo(sc, kBitRate, &rate), siUnknownInfoType);
    EXPECT_EQ(Ask(sc).params, qtml::qdm2::WaveAtoms(qdm2test::Settings(44100, 2)));
    SoundConverterClose(sc);
    QTMLTestSetQuickTime7SoundConverters(0);
}

// Blocks of whole packets of input, at least one; the output buffer holds
// them and the three the encoder may still hold back.
TEST_F(WriteQdm2, BlocksAreWholePacketsOfSound) {
    SoundConverter sc = Open(2, 44100);
    ASSERT_NE(sc, nullptr);
    const uint32_t packetBytes = uint32_t(qdm2test::Settings(44100, 2).packetBytes);
    const struct {
        uint32_t target;
        bool accepted;
        uint32_t frames;
    } cases[] = {{4096, false, 0}, {8192, false, 0}, {16384, true, 4096}, {20480, true, 4096},
                 {4 * 16384, true, 4 * 4096}, {16386, false, 0}};
    for (const auto &c : cases) {
        uint32_t frames = 0, inputBytes = 0, outputBytes = 0;
        const OSErr err = SoundConverterGetBufferSizes(sc, c.target, &frames, &inputBytes, &outputBytes);
        EXPECT_EQ(err == noErr, c.accepted) << c.target;
        if (!c.accepted) continue;
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(inputBytes, c.frames * 4);
        EXPECT_EQ(outputBytes, (c.frames / 4096 + 3) * packetBytes);
    }
    SoundConverterClose(sc);
}

// The packets come as the sound two packets on is known, the rest at the
// end: as many as the sound and the encoder's delay fill, each playing
// without an error.
TEST_F(WriteQdm2, PacketsAreHeldBackUntilTheSoundAfterThemIsKnown) {
    SoundConverter sc = Open(1, 22050);
    ASSERT_NE(sc, nullptr);
    const StreamSettings stream = qdm2test::Settings(22050, 1);
    ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
    std::vector<int16_t> block(4096);
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(8000 * std::sin(0.1 * double(i)));
    std::vector<uint8_t> out(size_t(4 + 3) * size_t(stream.packetBytes));
    std::vector<std::vector<uint8_t>> packets;
    const uint32_t given[] = {0, 0, 1, 1, 1};  // the third block completes the first packet's reach
    for (uint32_t expected : given) {
        uint32_t frames = 0, bytes = 0;
        ASSERT_EQ(SoundConverterConvertBuffer(sc, block.data(), 4096, out.data(), &frames, &bytes), noErr);
        EXPECT_EQ(frames, expected);
        EXPECT_EQ(bytes, expected * uint32_t(stream.packetBytes));
        for (uint32_t p = 0; p < frames; ++p)
            packets.emplace_back(out.begin() + long(p) * stream.packetBytes, out.begin() + long(p + 1) * stream.packetBytes);
    }
    uint32_t frames = 0, bytes = 0;
    ASSERT_EQ(SoundConverterEndConversion(sc, out.data(), &frames, &bytes), noErr);
    for (uint32_t p = 0; p < frames; ++p)
        packets.emplace_back(out.begin() + long(p) * stream.packetBytes, out.begin() + long(p + 1) * stream.packetBytes);
    EXPECT_EQ(packets.size(), qtml::qdm2::Encoder::PacketsFor(5 * 4096));
    const qdm2test::Played played = qdm2test::Decode(stream, packets);
    EXPECT_EQ(played.errors, 0);
    EXPECT_EQ(played.samples.size(), packets.size() * 4096);
    SoundConverterClose(sc);
}

}  // namespace
