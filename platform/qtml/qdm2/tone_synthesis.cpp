#include "platform/qtml/qdm2/tone_synthesis.h"

#include <array>
#include <cmath>

namespace qtml::qdm2 {
namespace {

constexpr int kTransform = 2 * kFrameSamples;  // samples an inverse transform gives
constexpr int kKernelBins = 6;                 // bins b - 2 .. b + 3

// e^(2 pi i m / 512).
const std::array<std::complex<double>, kTransform> &Turns() {
    static const std::array<std::complex<double>, kTransform> turns = [] {
        std::array<std::complex<double>, kTransform> t{};
        for (int m = 0; m < kTransform; ++m) t[size_t(m)] = std::polar(1.0, 2 * M_PI * m / kTransform);
        return t;
    }();
    return turns;
}

// One frame's lines for the amplitude `c` (with envelope and phase): bins
// and the complex value added to each. Bins below 0 fold back onto the
// positive ones conjugated, as the decoders fold them; the line at bin 0
// keeps its real part only, doubled by the inverse transform's convention.
struct Line {
    int bin;
    std::complex<double> value;
};

int FrameLines(int duration, int position, std::complex<double> c, Line *lines) {
    const int bin = PositionBin(duration, position);
    int count = 0;
    if (duration >= 3 || bin >= 60) {
        lines[count++] = {bin, c};
        lines[count++] = {bin + 1, -c};
        return count;
    }
    const float *t = ToneShape(duration, position - (bin << (4 - duration)));
    const double f[kKernelBins] = {t[3] - t[0], -t[4], 1.0 - t[2] - t[3],
                                   t[1] + t[4] - 1.0, t[0] - t[1], t[2]};
    // The two lines below the tone's bin: at b - 1 and b - 2, or folded
    // over bin 0 for the lowest bins.
    static constexpr int kBelow[3][2] = {{1, 2}, {-1, 0}, {-1, -2}};
    const int cutoff = bin < 2 ? bin : 2;
    for (int i = 0; i < 2; ++i) {
        const bool folded = cutoff <= i;
        const std::complex<double> v(c.real() * f[i], c.imag() * (folded ? -f[i] : f[i]));
        lines[count++] = {bin + kBelow[cutoff][i], v};
    }
    for (int i = 0; i < 4; ++i) lines[count++] = {bin + i, c * f[i + 2]};
    return count;
}

// Adds the inverse transform of `lines` to `out` (kTransform samples):
// sum over lines of Re(value e^(2 pi i bin n / 512)), bin 0 real only.
void AddFrame(const Line *lines, int count, float *out) {
    const auto &turns = Turns();
    for (int l = 0; l < count; ++l) {
        const int bin = lines[l].bin;
        std::complex<double> v = lines[l].value;
        if (bin == 0) v = std::complex<double>(v.real(), 0.0);
        for (int n = 0; n < kTransform; ++n) {
            const std::complex<double> &w = turns[size_t((bin * n) & (kTransform - 1))];
            out[n] += float(v.real() * w.real() - v.imag() * w.imag());
        }
    }
}

}  // namespace

ToneShapeWaves ShapeWaves(int duration, int position) {
    const int frames = ToneFrames(duration);
    ToneShapeWaves waves;
    waves.real.assign(size_t(frames + 1) * kFrameSamples, 0.0f);
    waves.imaginary.assign(waves.real.size(), 0.0f);
    const int bin = PositionBin(duration, position);
    // Phase in 512ths of a turn: the decoders start at -256 b - 128 and step
    // by (2 p + 1) 2^(3 + d) a frame, the first step before the first frame.
    const int step = (2 * position + 1) << (3 + duration);
    for (int k = 0; k < frames; ++k) {
        const long phase = -256L * bin - 128 + long(k + 1) * step;
        const std::complex<double> turn = std::polar(1.0, 2 * M_PI * double(phase % 512) / 512.0);
        const double envelope = ToneEnvelope(duration, k);
        Line lines[kKernelBins];
        for (int part = 0; part < 2; ++part) {
            const std::complex<double> amplitude = part == 0 ? std::complex<double>(1, 0)
                                                             : std::complex<double>(0, 1);
            const int count = FrameLines(duration, position, amplitude * turn * envelope, lines);
            AddFrame(lines, count, (part == 0 ? waves.real : waves.imaginary).data() +
                                       size_t(k) * kFrameSamples);
        }
    }
    return waves;
}

int ShapeBase(int duration, int bin) {
    // Two lines (bins b and b + 1): from bin 1 on for the shortest tones,
    // from 60 on for the others; six lines (b - 2 to b + 3) from bin 3 on.
    if (duration >= 3) return bin >= 1 ? 1 : bin;
    if (bin >= 60) return 60;
    return bin >= 3 ? 3 : bin;
}

ToneShapeWaves ShiftWaves(const ToneShapeWaves &waves, int bins) {
    // The waves are Re(z) and -Im(z) of the tone's complex sound z.
    const auto &turns = Turns();
    ToneShapeWaves shifted;
    shifted.real.resize(waves.real.size());
    shifted.imaginary.resize(waves.imaginary.size());
    for (size_t m = 0; m < waves.real.size(); ++m) {
        const std::complex<double> z(waves.real[m], -double(waves.imaginary[m]));
        const std::complex<double> moved = z * turns[(size_t(bins) * m) & (kTransform - 1)];
        shifted.real[m] = float(moved.real());
        shifted.imaginary[m] = float(-moved.imag());
    }
    return shifted;
}

std::complex<double> ToneAmplitude(int level, int phase) {
    return std::polar(double(LevelAmplitude(level)), M_PI / 4.0 * phase);
}

}  // namespace qtml::qdm2
