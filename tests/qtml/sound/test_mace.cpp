// MACE 3:1 and 6:1: the encoder's model of the decoder against libavcodec's
// decoders, and the encoder's sound as those decoders play it.
#include "platform/qtml/sound/mace/mace_encoder.h"
#include "tests/common/fixtures/mace_test_sound.h"
#include "tests/common/comparing/signal_compare.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace {

using qtml::mace::Encoder;
using qtml::mace::Ratio;

// Bytes one channel takes for 6 frames. The ratios count 8-bit samples, so 6 bytes shrink to 2 at
// 3:1 and to 1 at 6:1.
size_t BytesPerPacket(Ratio ratio) { return ratio == Ratio::kThreeToOne ? 2 : 1; }

// libavcodec's decoder over `bytes`, one packet of 6 frames at a time;
// interleaved samples.
std::vector<int16_t> SystemDecode(Ratio ratio, int channels, const std::vector<uint8_t> &bytes) {
    const AVCodec *codec = avcodec_find_decoder(ratio == Ratio::kThreeToOne ? AV_CODEC_ID_MACE3
                                                                            : AV_CODEC_ID_MACE6);
    EXPECT_NE(codec, nullptr);
    std::vector<int16_t> out;
    if (!codec) return out;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = 22050;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const size_t frameBytes = BytesPerPacket(ratio) * size_t(channels);
    // Each step feeds one packet for all channels together, 4 bytes for 3:1 stereo and 1 for 6:1
    // mono. Bytes at the end that do not fill a packet are left out, as ModelDecode's division
    // leaves them out too.
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        av_new_packet(packet, int(frameBytes));
        std::copy(bytes.begin() + long(at), bytes.begin() + long(at + frameBytes), packet->data);
        EXPECT_EQ(avcodec_send_packet(ctx, packet), 0);
        av_packet_unref(packet);
        // No null packet is sent after the last one to drain the decoder, so the size checks in
        // the tests also require that it holds no sound back.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            // The decoder keeps each channel in a plane of its own; the loops weave them into
            // left, right, left, right.
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < channels; ++c)
                    out.push_back(reinterpret_cast<const int16_t *>(frame->extended_data[c])[i]);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

// The encoder's model played over the same bytes.
template <class Model>
std::vector<int16_t> ModelDecode(int channels, const std::vector<uint8_t> &bytes) {
    const size_t frameBytes = size_t(Model::kBytesPerPacket) * size_t(channels);
    const size_t packets = bytes.size() / frameBytes;
    std::vector<int16_t> out(packets * 6 * size_t(channels));
    // One state a channel, kept across all packets, since each Step works on the state the last
    // one left. Two entries allow for mono and stereo only.
    typename Model::State states[2];
    for (size_t p = 0; p < packets; ++p) {
        for (int c = 0; c < channels; ++c) {
            size_t sample = p * 6;
            for (int b = 0; b < Model::kBytesPerPacket; ++b) {
                uint8_t codes[3];
                // A packet holds all bytes of the first channel, then all of the second. At 3:1 in
                // stereo, packet 1 of channel 1 starts at byte 1 * 4 + 1 * 2 = 6.
                Model::Unpack(bytes[p * frameBytes + size_t(c) * Model::kBytesPerPacket + size_t(b)],
                              codes);
                for (int position = 0; position < 3; ++position) {
                    int16_t played[2];
                    Model::Step(states[c], position, codes[position], played);
                    // Six frames come from a packet either way: 2 bytes of 3 codes with one sample
                    // each at 3:1, or 1 byte of 3 codes with two samples each at 6:1.
                    for (int i = 0; i < Model::kSamplesPerCode; ++i)
                        out[(sample++) * size_t(channels) + size_t(c)] = played[i];
                }
            }
        }
    }
    return out;
}

std::vector<int16_t> ModelDecode(Ratio ratio, int channels, const std::vector<uint8_t> &bytes) {
    return ratio == Ratio::kThreeToOne ? ModelDecode<qtml::mace::Mace3>(channels, bytes)
                                       : ModelDecode<qtml::mace::Mace6>(channels, bytes);
}

struct Layout {
    const char *name;
    Ratio ratio;
    int channels;
};
void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

class MaceModel : public testing::TestWithParam<Layout> {};

// Random bytes reach every code in every state; long runs of the largest
// steps drive the level into the clamp and the step index past its table,
// where its row wraps around.
TEST_P(MaceModel, PlaysEveryByteAsTheSystemDecoderDoes) {
    const Layout &l = GetParam();
    // A fixed seed gives the same bytes on every run, so a difference can be found again.
    std::mt19937 random(1234);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 30000; ++i) bytes.push_back(uint8_t(random()));
    for (uint8_t loud : {0x63, 0x9C, 0xFF, 0x00, 0x1B, 0xE4})
        bytes.insert(bytes.end(), 3000, loud);
    for (int i = 0; i < 6000; ++i) bytes.push_back(uint8_t(random() & 0x9B));
    // The bytes number 30000 + 6 * 3000 + 6000 = 54000, which divides evenly by 4, the largest
    // packet here, so every layout plays them to the end.
    bytes.resize(bytes.size() / 2 * 2);

    const auto system = SystemDecode(l.ratio, l.channels, bytes);
    const auto model = ModelDecode(l.ratio, l.channels, bytes);
    ASSERT_EQ(model.size(), system.size());
    size_t firstDifference = 0;
    // The first difference tells more than a failed comparison of whole vectors, since later
    // samples build on the state it left.
    while (firstDifference < model.size() && model[firstDifference] == system[firstDifference])
        ++firstDifference;
    // googletest builds the message only when the check fails, and then firstDifference is below
    // the size, so both reads stay in range.
    EXPECT_EQ(firstDifference, model.size()) << "model " << model[firstDifference]
                                              << ", decoder " << system[firstDifference];
}

INSTANTIATE_TEST_SUITE_P(Layouts, MaceModel,
                         testing::Values(Layout{"mace3_mono", Ratio::kThreeToOne, 1},
                                         Layout{"mace3_stereo", Ratio::kThreeToOne, 2},
                                         Layout{"mace6_mono", Ratio::kSixToOne, 1},
                                         Layout{"mace6_stereo", Ratio::kSixToOne, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

std::vector<int16_t> TestSound(bool noise, int channels, size_t frames) {
    return macesound::TestSound(noise, channels, frames, 99);
}

// Encodes in blocks of `block` frames, each looking ahead into the next as
// the sound converter does.
std::vector<uint8_t> Encode(Ratio ratio, int channels, const std::vector<int16_t> &pcm,
                            size_t block, int beam = qtml::mace::kDefaultBeam) {
    // One encoder serves all the blocks and so carries its state from each to the next. The block
    // length must be a multiple of 6, because at / 6 finds where a block's packets go: with 1020
    // frames a block, the second starts at packet 170.
    Encoder encoder(ratio, channels, beam);
    const size_t frames = pcm.size() / size_t(channels);
    std::vector<uint8_t> bytes(frames / 6 * encoder.BytesPerFrame());
    for (size_t at = 0; at < frames; at += block) {
        const size_t n = std::min(block, frames - at);
        // The look-ahead shrinks near the end to the frames that are left, and is 0 for the last
        // block, so nothing past the end of pcm is offered to the encoder.
        const size_t ahead = std::min(qtml::mace::kLookaheadFrames, frames - at - n);
        encoder.Encode(pcm.data() + at * size_t(channels), n, ahead,
                       bytes.data() + at / 6 * encoder.BytesPerFrame());
    }
    return bytes;
}

struct QualityCase {
    const char *name;
    Ratio ratio;
    int channels;
    bool noise;
    double snrFloor;  // dB, just under what the encoder reaches
};
void PrintTo(const QualityCase &c, std::ostream *os) { *os << c.name; }

class MaceEncoding : public testing::TestWithParam<QualityCase> {};

// The decoders' sound follows the input; searching several code sequences
// does better than taking the nearest code each time; blocks continue the
// decoder's state, so coding in pieces sounds as good as in one go.
TEST_P(MaceEncoding, FollowsTheInputAsTheSystemDecoderPlaysIt) {
    const QualityCase &c = GetParam();
    // Whole packets only: 22050 / 6 is exactly 3675, so a full second at 22050 Hz remains.
    constexpr size_t kFrames = 22050 / 6 * 6;
    const auto pcm = TestSound(c.noise, c.channels, kFrames);

    const auto whole = Encode(c.ratio, c.channels, pcm, kFrames);
    ASSERT_EQ(whole.size(), kFrames / 6 * BytesPerPacket(c.ratio) * size_t(c.channels));
    const auto played = SystemDecode(c.ratio, c.channels, whole);
    ASSERT_EQ(played.size(), pcm.size());
    const double snr = compare::SoundSnr(played, pcm);
    EXPECT_GE(snr, c.snrFloor);

    const double greedy = compare::SoundSnr(
        SystemDecode(c.ratio, c.channels, Encode(c.ratio, c.channels, pcm, kFrames, 1)), pcm);
    EXPECT_GT(snr, greedy);

    // Blocks of 1020 frames make 21 full ones and a last one of 630, so the state has to hold over
    // 21 joins.
    const double pieces = compare::SoundSnr(
        SystemDecode(c.ratio, c.channels, Encode(c.ratio, c.channels, pcm, 1020)), pcm);
    EXPECT_NEAR(pieces, snr, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, MaceEncoding,
    // Measured: 24.3, 17.8, 23.9 and 12.8 dB (nearest code each time: 22.7,
    // 15.9, 13.0, 6.2).
    testing::Values(QualityCase{"mace3_sine_mono", Ratio::kThreeToOne, 1, false, 24},
                    QualityCase{"mace3_noise_stereo", Ratio::kThreeToOne, 2, true, 17.5},
                    QualityCase{"mace6_sine_stereo", Ratio::kSixToOne, 2, false, 23.5},
                    QualityCase{"mace6_noise_mono", Ratio::kSixToOne, 1, true, 12.5}),
    [](const auto &info) { return std::string(info.param.name); });

// Silence stays silence: no code sequence rings on its own.
TEST(MaceEncodingSilence, StaysSilent) {
    for (Ratio ratio : {Ratio::kThreeToOne, Ratio::kSixToOne}) {
        const std::vector<int16_t> silence(600 * 2, 0);
        const auto played = SystemDecode(ratio, 2, Encode(ratio, 2, silence, 600));
        ASSERT_EQ(played.size(), silence.size());
        int loudest = 0;
        for (int16_t s : played) loudest = std::max(loudest, std::abs(int(s)));
        // Exact zero is not asked for: a swing of up to 257 out of 32767, under one percent of
        // full scale, still passes.
        EXPECT_LE(loudest, 257) << (ratio == Ratio::kThreeToOne ? "3:1" : "6:1");
    }
}

}  // namespace
