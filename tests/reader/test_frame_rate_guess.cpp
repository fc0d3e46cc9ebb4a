// The rate reported for frames of different lengths, on frame times made up
// to reach each rule: a common step, a standard rate, nothing that fits.
#include "reader/frame_rate_guess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using qtreader::FramesForRateGuess;
using qtreader::GuessFrameRate;

// Start times of `count` frames, frame i at `at(i)` media units.
std::vector<int64_t> Starts(int count, const std::function<int64_t(int)> &at) {
    std::vector<int64_t> starts;
    for (int i = 0; i < count; ++i) starts.push_back(at(i));
    return starts;
}

// Frames of a rate `num/den` counted on a clock of `scale`, with every third dropped.
std::vector<int64_t> DroppedFrames(int count, int64_t num, int64_t den, int32_t scale) {
    std::vector<int64_t> starts;
    for (int i = 0; int(starts.size()) < count; ++i)
        if (i % 3 != 1) starts.push_back(int64_t(std::llround(double(i) * den * scale / num)));
    return starts;
}

struct GuessCase {
    const char *name;
    std::vector<int64_t> starts;
    int32_t timeScale;
    bool codecHasOwnClock;
    int64_t num, den;
};

TEST(FrameRateGuess, FindsTheRateOfEachRule) {
    const GuessCase cases[] = {
        // 30 fps with drops on a 15360 clock: every step is a multiple of 512.
        {"common step", DroppedFrames(40, 30, 1, 15360), 15360, false, 30, 1},
        // Millisecond clock: the steps 33, 34 and 67 share no step, the grid of
        // 30 fps holds them all.
        {"standard rate", DroppedFrames(40, 30, 1, 1000), 1000, false, 30, 1},
        {"NTSC rate", DroppedFrames(50, 24000, 1001, 1000), 1000, false, 24000, 1001},
        // Frames ever longer fit no grid: the clock itself.
        {"no fit", Starts(20, [](int i) { return int64_t(3 * i * i + 7 * i); }), 1000, false,
         1000, 1},
        // Too few frames for a common step; the grid still speaks.
        {"few frames", DroppedFrames(5, 10, 1, 10240), 10240, true, 10, 1},
        // A clock of 30 ticks is taken at its word, unless the format counts finer.
        {"coarse clock, its word", Starts(30, [](int i) { return int64_t(4 * i + 2 * (i % 4 == 3)); }),
         30, false, 30, 1},
        {"coarse clock, finer codec", Starts(30, [](int i) { return int64_t(4 * i + 2 * (i % 4 == 3)); }),
         30, true, 15, 1},
        {"one frame", {0}, 1000, false, 1000, 1},
        {"no frames", {}, 600, false, 600, 1},
        {"no clock", {0, 10, 20}, 0, false, 0, 0},
    };
    for (const GuessCase &c : cases) {
        SCOPED_TRACE(c.name);
        const qtreader::GuessedRate rate = GuessFrameRate(c.starts, c.timeScale, c.codecHasOwnClock);
        EXPECT_EQ(rate.num, c.num);
        EXPECT_EQ(rate.den, c.den);
    }
}

TEST(FrameRateGuess, LooksOnlyAtTheFirstFrames) {
    EXPECT_EQ(FramesForRateGuess(90000), 21u);
    EXPECT_EQ(FramesForRateGuess(1000), 41u);
    // Frames past those looked at cannot change the guess.
    std::vector<int64_t> starts = DroppedFrames(int(FramesForRateGuess(15360)), 30, 1, 15360);
    const int64_t last = starts.back();
    for (int i = 1; i <= 30; ++i) starts.push_back(last + i * 7);
    const qtreader::GuessedRate rate = GuessFrameRate(starts, 15360, false);
    EXPECT_EQ(rate.num, 30);
    EXPECT_EQ(rate.den, 1);
}

}  // namespace
