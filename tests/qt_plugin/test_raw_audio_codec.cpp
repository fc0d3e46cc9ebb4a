// "mpeg4aac_qt" through the host framework: block sizes, short buffers,
// empty and oversized packets.
#include "tests/qt_plugin/module_setup.h"
#include "qt_plugin/codec_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives the module's raw audio encoder and decoder through the avcodec calls and checks the
// returned sizes, the copied bytes and the memory around them. AudioCodec registers the module,
// fills in the context, opens the codec on it and closes it on destruction, so each set of
// parameters gets its own object. Samples supplies the encoder's input. Output buffers start out
// filled with kGuard, and UntouchedFrom then shows whether anything was written past the expected
// end.
class AudioCodec {
public:
    AudioCodec(bool encoder, int frameSize, int channels) {
        qtplugin_test::RegisterModuleOnce();
        ctx_.frame_size = frameSize;
        ctx_.channels = channels;
        ctx_.sample_rate = 44100;
        AVCodec *codec = encoder ? avcodec_find_encoder(CODEC_ID_MPEG4AAC_QT)
                                 : avcodec_find_decoder(CODEC_ID_MPEG4AAC_QT);
        // Expectations rather than assertions, because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor.
        EXPECT_NE(codec, nullptr);
        if (codec) {
            EXPECT_EQ(avcodec_open(&ctx_, codec), 0);
        }
    }
    ~AudioCodec() { avcodec_close(&ctx_); }
    AVCodecContext *context() { return &ctx_; }

private:
    AVCodecContext ctx_{};
};

std::vector<int16_t> Samples(size_t count) {
    std::vector<int16_t> samples(count);
    // For small i the size_t subtraction wraps, and the cast keeps the low 16 bits: i = 0 gives
    // -20000.
    for (size_t i = 0; i < count; ++i) samples[i] = int16_t(i * 37 - 20000);
    return samples;
}

constexpr uint8_t kGuard = 0xEE;

// Returns the index of the first changed byte at or after `from`, or the buffer's size if there is
// none, so a failure prints where the stray write began.
size_t UntouchedFrom(const std::vector<uint8_t> &bytes, size_t from) {
    size_t i = from;
    while (i < bytes.size() && bytes[i] == kGuard) ++i;
    return i;
}

TEST(RawAudioCodec, EncodesFrameSizeTimesChannelsTimesTwoBytes) {
    const struct {
        int frameSize, channels, expected;
    } cases[] = {{1024, 2, 4096}, {1024, 1, 2048}, {160, 6, 1920}, {0, 2, 0}};
    for (const auto &c : cases) {
        AudioCodec encoder(true, c.frameSize, c.channels);
        const auto samples = Samples(size_t(c.frameSize) * c.channels + 8);
        // The 32 spare bytes are offered to the encoder as well, so the result must follow from
        // the block (160 x 6 x 2 = 1920), not from the room given.
        std::vector<uint8_t> packet(size_t(c.expected) + 32, kGuard);
        EXPECT_EQ(avcodec_encode_audio(encoder.context(), packet.data(), int(packet.size()),
                                       samples.data()),
                  c.expected)
            << c.frameSize << "x" << c.channels;
        EXPECT_EQ(memcmp(packet.data(), samples.data(), size_t(c.expected)), 0);
        EXPECT_EQ(UntouchedFrom(packet, size_t(c.expected)), packet.size());
    }
}

TEST(RawAudioCodec, RefusesAnOutputBufferSmallerThanTheBlock) {
    AudioCodec encoder(true, 1024, 2);
    const auto samples = Samples(2048);
    for (int size : {4095, 1, 0, -1}) {
        std::vector<uint8_t> packet(4096, kGuard);
        EXPECT_EQ(avcodec_encode_audio(encoder.context(), packet.data(), size, samples.data()),
                  -1)
            << size;
        EXPECT_EQ(UntouchedFrom(packet, 0), packet.size()) << size;
    }
    // -1024 x 2 x 2 is -4096, which a plain "larger than the buffer" check would let through.
    AudioCodec negative(true, -1024, 2);
    std::vector<uint8_t> packet(4096, kGuard);
    EXPECT_EQ(avcodec_encode_audio(negative.context(), packet.data(), 4096, samples.data()), -1);
}

TEST(RawAudioCodec, DecodeCopiesThePacketWithinTheOutputBuffer) {
    AudioCodec decoder(false, 0, 2);
    std::vector<uint8_t> packet(4096);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 11);

    const struct {
        int packetSize;
        int capacity;
        int expectedResult;
        int expectedOutputSize;
    } cases[] = {
        {100, 4096, 100, 100},
        {4096, 4096, 4096, 4096},  // exactly full
        {0, 4096, 0, 0},           // empty packet
        {4096, 4095, -1, 0},       // would overrun the output buffer
        {2, 0, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("packet " + std::to_string(c.packetSize) + " into " +
                     std::to_string(c.capacity));
        // Full size even when the stated capacity is smaller, so a copy past 4095 bytes would land
        // in guard bytes instead of foreign memory.
        std::vector<uint8_t> output(4096 + 32, kGuard);
        // Capacity in bytes going in, bytes produced coming out; a refusal sets it to 0.
        int outputSize = c.capacity;
        EXPECT_EQ(avcodec_decode_audio2(decoder.context(),
                                        reinterpret_cast<int16_t *>(output.data()), &outputSize,
                                        packet.data(), c.packetSize),
                  c.expectedResult);
        EXPECT_EQ(outputSize, c.expectedOutputSize);
        EXPECT_EQ(memcmp(output.data(), packet.data(), size_t(c.expectedOutputSize)), 0);
        EXPECT_EQ(UntouchedFrom(output, size_t(c.expectedOutputSize)), output.size());
    }
}

}  // namespace
