// MACE 3:1 and 6:1 encoding: how many seconds of sound the encoder codes in a
// second (items/s is samples of one channel per second, "x realtime" the
// seconds of sound per second), and the SNR of libavcodec's decoders (the
// ones ffmpeg plays these files with) against the source, for a 1 kHz sine
// and for noise through two 4 kHz low-pass sections, at 22,050 Hz. The
// system libraries have no MACE encoder to race against; the SNR of taking
// the nearest code each time (a beam of 1) shows what the search buys.
// Rates are of the wall clock: a second channel is coded on a thread of its
// own.
#include "platform/qtml/mace_encoder.h"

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

constexpr int kRate = 22050;
constexpr size_t kFrames = kRate / 6 * 6;  // one second, whole packets

// Low-pass biquad at `cutoff` Hz, Q 0.707 (the shape of ffmpeg's lowpass).
struct LowPass {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    explicit LowPass(double cutoff) {
        const double w = 2 * M_PI * cutoff / kRate, alpha = std::sin(w) / (2 * 0.707);
        const double a0 = 1 + alpha;
        b0 = (1 - std::cos(w)) / 2 / a0;
        b1 = (1 - std::cos(w)) / a0;
        b2 = b0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

std::vector<int16_t> Sound(bool noise, int channels) {
    std::vector<int16_t> pcm(kFrames * size_t(channels));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> white(-0.3, 0.3);
    for (int c = 0; c < channels; ++c) {
        LowPass first(4000), second(4000);
        for (size_t i = 0; i < kFrames; ++i) {
            const double v = noise ? second(first(white(random)))
                                   : 0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate + c);
            pcm[i * size_t(channels) + size_t(c)] = int16_t(std::lround(v * 32767.0));
        }
    }
    return pcm;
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
