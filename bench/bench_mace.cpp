// MACE 3:1 and 6:1 encoding: how many seconds of sound the encoder codes in a
// second (items/s is samples of one channel per second, "x realtime" the
// seconds of sound per second), and the SNR of libavcodec's decoders (the
// ones ffmpeg plays these files with) against the source, for a 1 kHz sine
// and for noise through two 4 kHz low-pass sections, at 22,050 Hz. The
// system libraries have no MACE encoder to race against; the SNR of taking
// the nearest code each time (a beam of 1) shows what the search buys.
// Rates are of the wall clock: a second channel is coded on a thread of its
// own.
#include "platform/qtml/sound/mace/mace_encoder.h"
#include "tests/common/fixtures/mace_test_sound.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using qtml::mace::Encoder;
using qtml::mace::Ratio;

using macesound::kRate;
constexpr size_t kFrames = kRate / 6 * 6;  // one second, whole packets

std::vector<int16_t> Sound(bool noise, int channels) {
    return macesound::TestSound(noise, channels, kFrames, 7);
}

std::vector<uint8_t> Encode(Ratio ratio, int channels, const std::vector<int16_t> &pcm, int beam) {
    Encoder encoder(ratio, channels, beam);
    std::vector<uint8_t> bytes(kFrames / 6 * encoder.BytesPerFrame());
    encoder.Encode(pcm.data(), kFrames, 0, bytes.data());
    return bytes;
}

double DecodedSnr(Ratio ratio, int channels, const std::vector<uint8_t> &bytes,
                  const std::vector<int16_t> &pcm) {
    const AVCodec *codec = avcodec_find_decoder(ratio == Ratio::kThreeToOne ? AV_CODEC_ID_MACE3
                                                                            : AV_CODEC_ID_MACE6);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = kRate;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    av_new_packet(packet, int(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    double signal = 0, noise = 0;
    if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < channels; ++c) {
                const double s = pcm[size_t(i) * size_t(channels) + size_t(c)];
                const double d = reinterpret_cast<const int16_t *>(frame->extended_data[c])[i];
                signal += s * s;
                noise += (d - s) * (d - s);
            }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return noise > 0 ? 10 * std::log10(signal / noise) : 1000;
}

// Arguments: ratio (3 or 6), channels, noise (0 sine, 1 noise), beam.
void BM_MaceEncode(benchmark::State &state) {
    const Ratio ratio = state.range(0) == 3 ? Ratio::kThreeToOne : Ratio::kSixToOne;
    const int channels = int(state.range(1));
    const bool noise = state.range(2) != 0;
    const int beam = int(state.range(3));
    const auto pcm = Sound(noise, channels);
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes = Encode(ratio, channels, pcm, beam);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames) * channels);
    state.counters["x_realtime"] =
        benchmark::Counter(double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["snr_db"] = DecodedSnr(ratio, channels, bytes, pcm);
    state.SetLabel(std::string(noise ? "noise" : "sine") + (channels == 2 ? " stereo" : " mono"));
}

BENCHMARK(BM_MaceEncode)
    ->ArgNames({"ratio", "channels", "noise", "beam"})
    ->Args({3, 1, 0, qtml::mace::kDefaultBeam})
    ->Args({3, 1, 1, qtml::mace::kDefaultBeam})
    ->Args({3, 2, 1, qtml::mace::kDefaultBeam})
    ->Args({6, 1, 0, qtml::mace::kDefaultBeam})
    ->Args({6, 1, 1, qtml::mace::kDefaultBeam})
    ->Args({6, 2, 1, qtml::mace::kDefaultBeam})
    ->Args({3, 1, 0, 1})
    ->Args({3, 1, 1, 1})
    ->Args({6, 1, 0, 1})
    ->Args({6, 1, 1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
