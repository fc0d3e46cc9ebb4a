// QDesign Music 2 encoding: how many seconds of sound the encoder codes in a
// second ("x realtime"; items/s are samples of one channel a second), mono
// and stereo, at the default bit rate of 22,050, 44,100 and 48,000 Hz, for
// two seconds of music-like sound (a chord over band-limited noise) and of
// a sawtooth (many harmonics: the tone search at its busiest). No other
// encoder of the format exists to race against.
#include "platform/qtml/qdm2/encoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using qtml::qdm2::Encoder;
using qtml::qdm2::StreamSettings;

constexpr double kSeconds = 2.0;

// A chord of three tones over noise through a one-pole low-pass, or a
// 220 Hz sawtooth; each channel its own phase and noise.
std::vector<int16_t> Sound(bool sawtooth, int rate, int channels) {
    const size_t frames = size_t(kSeconds * rate);
    std::vector<int16_t> pcm(frames * size_t(channels));
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1500.0);
    for (int c = 0; c < channels; ++c) {
        double filtered = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            double v;
            if (sawtooth) {
                v = 12000.0 * (2.0 * std::fmod(220.0 * t + 0.25 * c, 1.0) - 1.0);
            } else {
                filtered += 0.3 * (noise(random) - filtered);
                v = filtered + 5000 * (std::sin(2 * M_PI * 440 * t + c) + std::sin(2 * M_PI * 554.37 * t) +
                                       std::sin(2 * M_PI * 659.26 * t));
            }
            pcm[i * size_t(channels) + size_t(c)] = int16_t(std::lround(v));
        }
    }
    return pcm;
}

// Arguments: sample rate, channels, sawtooth (0: chord and noise).
void BM_Qdm2Encode(benchmark::State &state) {
    const int rate = int(state.range(0)), channels = int(state.range(1));
    const bool sawtooth = state.range(2) != 0;
    StreamSettings settings;
    qtml::qdm2::ChooseSettings(rate, channels, 0, &settings);
    const std::vector<int16_t> pcm = Sound(sawtooth, rate, channels);
    const size_t frames = pcm.size() / size_t(channels);
    std::vector<uint8_t> packet(size_t(settings.packetBytes));
    for (auto _ : state) {
        Encoder encoder(settings);
        for (size_t at = 0; at < frames; at += 4096) {
            encoder.Add(pcm.data() + at * size_t(channels), std::min<size_t>(4096, frames - at));
            while (encoder.ReadyPackets() > 0) encoder.TakePacket(packet.data());
        }
        encoder.Finish();
        while (encoder.ReadyPackets() > 0) encoder.TakePacket(packet.data());
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames) * channels);
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kbit_s"] = settings.bitRate / 1000.0;
    state.SetLabel(std::string(sawtooth ? "sawtooth" : "chord and noise") + (channels == 2 ? " stereo" : " mono"));
}

BENCHMARK(BM_Qdm2Encode)
    ->ArgNames({"rate", "channels", "sawtooth"})
    ->Args({22050, 1, 0})
    ->Args({22050, 2, 0})
    ->Args({44100, 1, 0})
    ->Args({44100, 2, 0})
    ->Args({48000, 1, 0})
    ->Args({48000, 2, 0})
    ->Args({44100, 1, 1})
    ->Args({44100, 2, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
