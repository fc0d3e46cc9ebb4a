#include "reader/frame_rate_guess.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qtreader {

namespace {

// Standard rates in units of 1/(12 x 1001) frames per second: every twelfth
// of a frame per second up to 30, whole rates from 31 to 60, 80, 120 and 240,
// then the exact 24, 30, 60, 12, 15 and 48 (no 1000/1001 factor).
constexpr int kTwelfths = 30 * 12;
constexpr int kWhole = 30;
constexpr int kHigh[] = {80, 120, 240};
constexpr int kExact[] = {24, 30, 60, 12, 15, 48};
constexpr int kRateCount = kTwelfths + kWhole + 3 + 6;
constexpr int64_t kRateUnit = 12 * 1001;

int64_t StandardRate(int i) {
    if (i < kTwelfths) return int64_t(i + 1) * 1001;
    i -= kTwelfths;
    if (i < kWhole) return int64_t(i + 31) * 1001 * 12;
    i -= kWhole;
    if (i < 3) return int64_t(kHigh[i]) * 1001 * 12;
    i -= 3;
    return int64_t(kExact[i]) * 1000 * 12;
}

// Squared-error sums of how far the frame times lie from a rate's grid,
// measured from whole ticks (offset 0) and from half ticks (offset 1).
struct GridFit {
    double sum[2] = {0, 0};
    double squares[2] = {0, 0};
    bool ruledOut = false;

    double Spread(int offset, int64_t n) const {
        const double mean = sum[offset] / double(n);
        return squares[offset] / double(n) - mean * mean;
    }
};

// Clocks libavformat does not take at their word: ticks of 1/101 s or finer
// (a container clock rather than a frame rate), slower than 5 per second, or
// a format known to count in its own finer ticks.
bool ClockNeedsGuess(int32_t timeScale, bool codecHasOwnClock) {
    return timeScale >= 101 || timeScale < 5 || codecHasOwnClock;
}

}  // namespace

size_t FramesForRateGuess(int32_t timeScale) {
    const size_t steps = timeScale < 2000 ? 40 : 20;
    return steps + 1;
}

GuessedRate GuessFrameRate(const std::vector<int64_t> &starts, int32_t timeScale,
                           bool codecHasOwnClock) {
    const GuessedRate clock{timeScale, 1};
    if (timeScale <= 0) return {};
    if (!ClockNeedsGuess(timeScale, codecHasOwnClock)) return clock;

    const size_t wanted = FramesForRateGuess(timeScale);
    const int64_t analyseLimit = int64_t(timeScale) * 5;  // five seconds
    std::vector<GridFit> fits(kRateCount);
    int64_t steps = 0, stepSum = 0, commonStep = 0, analysed = 0;
    bool haveLast = false;
    int64_t last = 0;
    for (size_t i = 0; i < starts.size() && size_t(steps) + 1 < wanted; ++i) {
        // From the third frame on, each frame's length counts towards the
        // span looked at, which stops after five seconds.
        if (i >= 2) {
            if (analysed >= analyseLimit) break;
            if (i + 1 < starts.size() && starts[i + 1] > starts[i])
                analysed += starts[i + 1] - starts[i];
        }
        const int64_t t = starts[i];
        if (haveLast && t > last) {
            const int64_t step = t - last;
            const double seconds = double(t) / double(timeScale);
            for (int r = 0; r < kRateCount; ++r) {
                GridFit &fit = fits[r];
                if (fit.ruledOut) continue;
                const double ticks = seconds * double(StandardRate(r)) / double(kRateUnit);
                for (int offset = 0; offset < 2; ++offset) {
                    const double error =
                        ticks - double(std::llrint(ticks + offset * 0.5)) + offset * 0.5;
                    fit.sum[offset] += error;
                    fit.squares[offset] += error * error;
                }
            }
            ++steps;
            stepSum += step;
            // Every ten steps, rates far off both grids stop being considered.
            if (steps % 10 == 0) {
                for (GridFit &fit : fits)
                    if (!fit.ruledOut && fit.Spread(0, steps) > 0.04 && fit.Spread(1, steps) > 0.04)
                        fit.ruledOut = true;
            }
            // The first steps may jitter; the common step is taken from the fourth on.
            if (steps > 3) commonStep = std::gcd(commonStep, step);
        }
        last = t;
        haveLast = true;
    }

    // Enough frames that share a step coarser than the clock's own fine
    // ticks: the rate is one frame per common step.
    if (steps > 15 && commonStep > std::max<int64_t>(1, timeScale / 500)) {
        const int64_t g = std::gcd(int64_t(timeScale), commonStep);
        return GuessedRate{timeScale / g, commonStep / g};
    }
    if (steps <= 1) return clock;

    const double tick = 1.0 / double(timeScale);
    const double meanStep = double(stepSum) / double(steps) * tick;
    double bestSpread = 0.01;
    int64_t best = 0;
    for (int r = 0; r < kRateCount; ++r) {
        const int64_t rate = StandardRate(r);
        const double period = double(kRateUnit) / double(rate);
        // Rates whose frames last longer than the span looked at, or than
        // 1.25 times the frames' mean length, cannot be it.
        if (analysed > 0 && double(analysed) * tick < period) continue;
        if (analysed == 0 && rate < kRateUnit) continue;
        if (meanStep < 0.8 * period) continue;
        const GridFit &fit = fits[r];
        if (fit.ruledOut) continue;
        for (int offset = 0; offset < 2; ++offset) {
            const double spread = fit.Spread(offset, steps);
            if (spread < bestSpread && bestSpread > 1e-9) {
                bestSpread = spread;
                best = rate;
            }
        }
    }
    // A standard rate may round the clock up by at most 1 %.
    if (best > 0 && double(best) / double(kRateUnit) < 1.01 * double(timeScale)) {
        const int64_t g = std::gcd(best, kRateUnit);
        return GuessedRate{best / g, kRateUnit / g};
    }
    return clock;
}

}  // namespace qtreader
