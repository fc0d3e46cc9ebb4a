// The output's frame rate when the reader's own is a clock or missing: from
// the first pictures' timestamps, a declared rate the pictures keep, or the
// fallback with one frame per picture.
#include "platform/host/mediahost/timing/rate_choice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace mediahost {
namespace {

// `n` timestamps `step_us` apart, as a microsecond clock gives them.
std::vector<int64_t> Spaced(int n, double step_us) {
    std::vector<int64_t> t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<int64_t>(i * step_us));
    return t;
}

struct RateCase {
    const char *name;
    FrameRate declared, probed;
    std::vector<int64_t> times;
    FrameRate expected;
    bool one_per_picture;
};

void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

class RateFromTimestampsTest : public testing::TestWithParam<RateCase> {};

TEST_P(RateFromTimestampsTest, ChoosesTheRateFfmpegWrites) {
    const RateCase &c = GetParam();
    const RateChoice choice = RateFromTimestamps(c.declared, c.probed, c.times);
    EXPECT_EQ(choice.rate.num, c.expected.num);
    EXPECT_EQ(choice.rate.den, c.expected.den);
    EXPECT_EQ(choice.one_frame_per_picture, c.one_per_picture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateFromTimestampsTest,
    testing::Values(
        // A clock declared; the pictures show NTSC's rate.
        RateCase{"NtscUnderAClock", {90000, 1}, {}, Spaced(25, 1e6 * 1001 / 30000), {30000, 1001}, false},
        // Slow motion: a declared 480 fps that the pictures keep is taken.
        RateCase{"HighDeclaredRateKept", {480, 1}, {}, Spaced(25, 1e6 / 480), {480, 1}, false},
        // The declared rate is a clock, but the probe's is the pictures' own.
        RateCase{"HighProbedRateKept", {90000, 1}, {1000, 1}, Spaced(25, 1000), {1000, 1}, false},
        // Denser than any frame rate: each picture once, at the fallback rate.
        RateCase{"DenserThanAnyRate", {90000, 1}, {}, Spaced(25, 100), kFallbackRate, true},
        // Nothing to go by: the fallback rate, pictures by their times.
        RateCase{"NoPictures", {0, 1}, {}, {}, kFallbackRate, false},
        RateCase{"OnePicture", {0, 1}, {}, {0}, kFallbackRate, false}),
    [](const testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

TEST(PlausibleFrameRateTest, TellsFrameRatesFromClocks) {
    struct Row {
        FrameRate rate;
        bool plausible;
    } rows[] = {
        {{30000, 1001}, true}, {{300, 1}, true},   {{301, 1}, false},
        {{1000, 1}, false},    {{0, 1}, false},    {{25, 0}, false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(PlausibleFrameRate(r.rate), r.plausible) << r.rate.num << "/" << r.rate.den;
}

}  // namespace
}  // namespace mediahost
