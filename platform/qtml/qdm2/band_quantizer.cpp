#include "platform/qtml/qdm2/band_quantizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qtml::qdm2 {
namespace {

constexpr float kSilentRms = 0.05f;
// Root mean square of what the decoders play for a value of a band coded by
// its sign alone (a sign and a little noise), and of their noise.
constexpr double kSignRms = 0.82;
constexpr double kNoiseRms = 0.75;
// The sign-coded value and the spread of the noise the decoders add to it.
constexpr double kSignValue = 0.81;
constexpr double kSignNoiseSpread = 9.0 / 40.0;

// What a segment's rows play at level amplitude `amplitude` with `method`:
// the energy and the squared error, quantizing each row to the nearest
// value the method has (the predicted method from the segment's first row).
struct Played {
    double energy = 0, error = 0;
};

Played PlayAt(const float *values, int method, double amplitude) {
    static constexpr float kFive[5] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    const float *set = nullptr;
    int count = 0;
    switch (method) {
    case 30: set = kQuantized8Values; count = 8; break;
    case 24: set = kFive; count = 5; break;
    case 16: set = kThreeLevels[0]; count = 3; break;
    default: break;
    }
    Played p;
    double predicted = 0;
    for (int r = 0; r < kRowsPerSegment; ++r) {
        const double v = values[r] / amplitude;
        double q;
        if (method == 34) {
            if (r == 0) {
                q = (std::clamp(std::lround(v * 15.0 + 16.0), 0L, 31L) - 16.0) / 15.0;
            } else {
                double best = predicted + kPredictedSteps[0];
                for (float step : kPredictedSteps)
                    if (std::fabs(predicted + step - v) < std::fabs(best - v)) best = predicted + step;
                q = best;
            }
            predicted = q;
        } else {
            q = set[0];
            for (int i = 1; i < count; ++i)
                if (std::fabs(set[i] - v) < std::fabs(q - v)) q = set[i];
        }
        p.energy += q * q * amplitude * amplitude;
        p.error += (q - v) * (q - v) * amplitude * amplitude;
    }
    return p;
}

double Energy(const float *values) {
    double energy = 0;
    for (int r = 0; r < kRowsPerSegment; ++r) energy += double(values[r]) * values[r];
    return energy;
}

}  // namespace

int WantedLevel(const float *values, int band, int method, bool coded) {
    const double energy = Energy(values);
    const double rms = std::sqrt(energy / kRowsPerSegment);
    if (rms < kSilentRms) return kSilent;
    if (!coded) {
        // The decoders' noise is uniform, attenuated in the lowest bands.
        const double attenuation = kNoiseAttenuation[band];
        return attenuation > 0 ? NearestLevel(rms / (kNoiseRms * attenuation)) : kSilent;
    }
    if (method == 10) return NearestLevel(rms / kSignRms);
    // For the fine methods the scale that quantizes with the least error,
    // for the coarse ones the scale that plays the segment's energy.
    const int around = NearestLevel(rms);
    const bool fine = method == 34 || method == 30;
    int best = around;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int level = std::max(0, around - 2); level <= std::min(46, around + 8); ++level) {
        const Played p = PlayAt(values, method, LevelAmplitude(level));
        const double cost = fine ? p.error : std::fabs(std::log((p.energy + 1e-9) / energy));
        if (cost < bestCost) {
            bestCost = cost;
            best = level;
        }
    }
    return best;
}

double SegmentError(const float *values, int band, int method, bool coded) {
    const double energy = Energy(values);
    const int level = WantedLevel(values, band, method, coded);
    if (level == kSilent) return energy;
    const double amplitude = LevelAmplitude(level);
    if (!coded) {
        const double noise = kNoiseRms * kNoiseAttenuation[band] * amplitude;
        return energy + kRowsPerSegment * noise * noise;
    }
    if (method == 10) {
        // The sign right, the size the decoders' own, noise beside it
        // (uniform over the spread).
        double error = 0;
        for (int r = 0; r < kRowsPerSegment; ++r) {
            const double d = std::fabs(values[r]) - kSignValue * amplitude;
            error += d * d;
        }
        const double spread = kSignNoiseSpread * amplitude;
        return error + kRowsPerSegment * spread * spread / 3.0;
    }
    return PlayAt(values, method, amplitude).error;
}

}  // namespace qtml::qdm2
