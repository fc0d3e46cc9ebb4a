#include "tests/common/comparing/sound_spectrum.h"

extern "C" {
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <complex>

namespace spectrum {
namespace {

constexpr size_t kBandTransform = 4096;

// The power at each line [0, size / 2] of the Hann-windowed transform of
// samples[from, from + size).
std::vector<double> Power(const std::vector<double> &samples, size_t from, size_t size) {
    AVTXContext *tx = nullptr;
    av_tx_fn run = nullptr;
    const float scale = 1.0f;
    std::vector<double> power(size / 2 + 1, 0.0);
    if (av_tx_init(&tx, &run, AV_TX_FLOAT_FFT, 0, int(size), &scale, AV_TX_UNALIGNED) < 0) return power;
    std::vector<std::complex<float>> in(size), out(size);
    for (size_t n = 0; n < size; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(n) / double(size));
        const double v = from + n < samples.size() ? samples[from + n] : 0.0;
        in[n] = {float(v * w), 0.0f};
    }
    run(tx, out.data(), in.data(), sizeof(std::complex<float>));
    for (size_t q = 0; q < power.size(); ++q) power[q] = std::norm(out[q]);
    av_tx_uninit(&tx);
    return power;
}

// Power averaged over transforms overlapping by half.
std::vector<double> AveragePower(const std::vector<double> &samples) {
    std::vector<double> sum(kBandTransform / 2 + 1, 0.0);
    size_t count = 0;
    for (size_t from = 0; from + kBandTransform <= samples.size(); from += kBandTransform / 2, ++count) {
        const std::vector<double> p = Power(samples, from, kBandTransform);
        for (size_t q = 0; q < sum.size(); ++q) sum[q] += p[q];
    }
    for (double &v : sum) v /= double(std::max<size_t>(count, 1));
    return sum;
}

}  // namespace

std::vector<double> Channel(const std::vector<int16_t> &interleaved, int channels, int channel) {
    std::vector<double> samples(interleaved.size() / size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = interleaved[i * size_t(channels) + size_t(channel)];
    return samples;
}

double PeakFrequency(const std::vector<double> &samples, int sampleRate, size_t from, size_t size) {
    const std::vector<double> p = Power(samples, from, size);
    const size_t peak = size_t(std::max_element(p.begin() + 1, p.end()) - p.begin());
    return double(peak) * sampleRate / double(size);
}

double LevelDifference(const std::vector<double> &got, const std::vector<double> &source) {
    double a = 0, b = 0;
    for (size_t i = 0; i < got.size() && i < source.size(); ++i) {
        a += got[i] * got[i];
        b += source[i] * source[i];
    }
    return 10 * std::log10(a / b);
}

std::vector<Band> ThirdOctaveBands(const std::vector<double> &got, const std::vector<double> &source,
                                   int sampleRate, double lowest, double highest, double quietDb) {
    const size_t n = std::min(got.size(), source.size());
    const std::vector<double> pg = AveragePower(std::vector<double>(got.begin(), got.begin() + long(n)));
    const std::vector<double> ps = AveragePower(std::vector<double>(source.begin(), source.begin() + long(n)));
    const double lineHz = double(sampleRate) / kBandTransform;
    std::vector<Band> bands;
    double loudest = -1e300;
    for (int k = 0;; ++k) {
        const double centre = 100.0 * std::pow(2.0, k / 3.0);
        const double low = centre / std::pow(2.0, 1.0 / 6), high = centre * std::pow(2.0, 1.0 / 6);
        if (high > highest) break;
        if (low < lowest * std::pow(2.0, -1.0 / 6)) continue;
        double eg = 0, es = 0;
        for (size_t q = 0; q < ps.size(); ++q) {
            const double f = double(q) * lineHz;
            if (f >= low && f < high) {
                eg += pg[q];
                es += ps[q];
            }
        }
        const double sourceDb = 10 * std::log10(es + 1e-30);
        loudest = std::max(loudest, sourceDb);
        bands.push_back(Band{centre, 10 * std::log10((eg + 1e-30) / (es + 1e-30)), sourceDb});
    }
    bands.erase(std::remove_if(bands.begin(), bands.end(),
                               [&](const Band &b) { return b.sourceDb < loudest - quietDb; }),
                bands.end());
    return bands;
}

}  // namespace spectrum
