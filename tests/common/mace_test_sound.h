// The test sound of the MACE encoder's tests and benchmark: 22,050 Hz,
// interleaved 16-bit, either a 1 kHz sine (a different phase in each channel)
// or white noise through two 4 kHz low-pass sections, which keeps it in the
// band such an old sound format is meant for. Header-only, so that the
// benchmark, which links no test helpers, makes the same sound.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace macesound {

constexpr int kRate = 22050;

// Low-pass biquad at 4 kHz, Q 0.707 (the shape of ffmpeg's lowpass filter).
class LowPass {
public:
    LowPass() {
        const double w = 2 * M_PI * 4000.0 / kRate, alpha = std::sin(w) / (2 * 0.707);
        const double a0 = 1 + alpha;
        b0_ = b2_ = (1 - std::cos(w)) / 2 / a0;
        b1_ = (1 - std::cos(w)) / a0;
        a1_ = -2 * std::cos(w) / a0;
        a2_ = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b1_, b2_, a1_, a2_, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// `frames` frames of `channels` channels; `seed` picks the noise.
inline std::vector<int16_t> TestSound(bool noise, int channels, size_t frames, unsigned seed) {
    std::vector<int16_t> pcm(frames * size_t(channels));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-0.3, 0.3);
    for (int c = 0; c < channels; ++c) {
        LowPass first, second;
        for (size_t i = 0; i < frames; ++i) {
            const double v = noise ? second(first(white(random)))
                                   : 0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate + c);
            pcm[i * size_t(channels) + size_t(c)] = int16_t(std::lround(v * 32767.0));
        }
    }
    return pcm;
}

}  // namespace macesound
