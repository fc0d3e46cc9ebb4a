// Constant frame rate by timestamps, and finding the rate from microsecond
// timestamps.
#include "cfr_scheduler.h"
#include "frame_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <ostream>

namespace mediahost {
namespace {

struct CfrCase {
    const char *name;
    FrameRate rate;
    std::vector<int64_t> pts_us;
    int64_t end_us;
    // How often each source picture is written, in order.
    std::vector<int64_t> copies;
};

// Cases print by name in test listings.
void PrintTo(const CfrCase &c, std::ostream *os) { *os << c.name; }

class CfrTest : public testing::TestWithParam<CfrCase> {};

TEST_P(CfrTest, WritesEachPictureForTheSlotsItIsShownIn) {
    const CfrCase &c = GetParam();
    CfrScheduler cfr(c.rate);
    std::vector<int64_t> copies;
    for (size_t i = 0; i < c.pts_us.size(); ++i) {
        const int64_t n = cfr.Push(c.pts_us[i]);
        if (i > 0) copies.push_back(n);
    }
    copies.push_back(cfr.Finish(c.end_us));
    EXPECT_EQ(copies, c.copies);
    int64_t total = 0;
    for (int64_t n : copies) total += n;
    EXPECT_EQ(cfr.FramesOut(), total);
}

// 29.97 fps frame times as a microsecond clock truncates them.
std::vector<int64_t> NtscTimes(int n) {
    std::vector<int64_t> t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<int64_t>(i * 1001000000LL / 30000));
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Timestamps, CfrTest,
    testing::Values(
        CfrCase{"Regular", {25, 1}, {0, 40000, 80000, 120000}, 160000, {1, 1, 1, 1}},
        CfrCase{"NtscTruncatedClock", {30000, 1001}, NtscTimes(5), 166833, {1, 1, 1, 1, 1}},
        // A missing picture: the one before it is shown twice.
        CfrCase{"GapRepeats", {25, 1}, {0, 40000, 120000}, 160000, {1, 2, 1}},
        // 50 fps into 25: frame k shows the picture of time k / 25, and the
        // ones between lose their slot.
        CfrCase{"FasterSourceDrops", {25, 1}, {0, 20000, 40000, 60000}, 80000, {1, 0, 1, 0}},
        // The first picture also covers the time before it.
        CfrCase{"LateStartFillsFromZero", {25, 1}, {80000, 120000}, 160000, {3, 1}},
        // Jitter of a few milliseconds stays in its slot.
        CfrCase{"JitterRounds", {25, 1}, {0, 43000, 78000, 121000}, 160000, {1, 1, 1, 1}},
        // The sound runs longer: the last picture is held to the end.
        CfrCase{"LongEndHoldsLast", {25, 1}, {0, 40000}, 200000, {1, 4}},
        CfrCase{"LonePictureShownOnce", {25, 1}, {0}, 0, {1}},
        CfrCase{"Ntsc24", {24000, 1001}, {0, 41708, 83416}, 125125, {1, 1, 1}}),
    [](const testing::TestParamInfo<CfrCase> &info) { return std::string(info.param.name); });

TEST(CfrScheduler, FinishWithoutPicturesWritesNothing) {
    CfrScheduler cfr({25, 1});
    EXPECT_EQ(cfr.Finish(1000000), 0);
    EXPECT_EQ(cfr.FramesOut(), 0);
}

struct RateCase {
    const char *name;
    std::vector<int64_t> pts_us;
    FrameRate expected;
};

// Cases print by name in test listings.
void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

class EstimateRateTest : public testing::TestWithParam<RateCase> {};

std::vector<int64_t> Times(double fps, int n) {
    std::vector<int64_t> t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<int64_t>(i * 1e6 / fps));
    return t;
}

TEST_P(EstimateRateTest, FindsTheExactRate) {
    const RateCase &c = GetParam();
    const FrameRate r = EstimateFrameRate(c.pts_us);
    EXPECT_EQ(r.num, c.expected.num);
    EXPECT_EQ(r.den, c.expected.den);
}

std::vector<int64_t> WithGap() {
    std::vector<int64_t> t = Times(25, 20);
    t.erase(t.begin() + 5, t.begin() + 8);
    return t;
}

std::vector<int64_t> Shuffled() {
    std::vector<int64_t> t = Times(30, 10);
    std::swap(t[1], t[7]);
    std::swap(t[2], t[4]);
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, EstimateRateTest,
    testing::Values(RateCase{"Pal", Times(25, 20), {25, 1}},
                    RateCase{"Ntsc", Times(30000.0 / 1001, 20), {30000, 1001}},
                    RateCase{"Film", Times(24000.0 / 1001, 20), {24000, 1001}},
                    RateCase{"Thirty", Times(30, 20), {30, 1}},
                    RateCase{"Fractional", Times(12.5, 20), {25, 2}},
                    RateCase{"GapDoesNotMoveTheMedian", WithGap(), {25, 1}},
                    RateCase{"DisplayOrderNotNeeded", Shuffled(), {30, 1}},
                    RateCase{"OneTimestampIsNotARate", {0}, {0, 1}},
                    RateCase{"RepeatedTimestampIsNotARate", {40000, 40000}, {0, 1}}),
    [](const testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

TEST(SnapFrameRate, RefusesWhatIsNotARate) {
    EXPECT_FALSE(SnapFrameRate(0).valid());
    EXPECT_FALSE(SnapFrameRate(-5).valid());
    EXPECT_FALSE(SnapFrameRate(NAN).valid());
    EXPECT_FALSE(SnapFrameRate(INFINITY).valid());
}

}  // namespace
}  // namespace mediahost
