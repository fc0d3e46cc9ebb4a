// Constant frame rate by timestamps, and finding the rate from microsecond
// timestamps.
#include "platform/host/mediahost/timing/cfr_scheduler.h"
#include "platform/host/mediahost/timing/frame_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <ostream>

namespace mediahost {
namespace {

struct Picture {
    int64_t pts_us, duration_us;
};

struct CfrCase {
    const char *name;
    FrameRate rate;
    std::vector<Picture> pictures;
    // How often each source picture is written, in order.
    std::vector<int64_t> copies;
    bool one_per_picture = false;
    bool lone_stream = false;  // the input has no other stream
    int64_t first_frame = 0;   // where the first picture is written
};

// Cases print by name in test listings.
void PrintTo(const CfrCase &c, std::ostream *os) { *os << c.name; }

class CfrTest : public testing::TestWithParam<CfrCase> {};

TEST_P(CfrTest, WritesEachPictureForTheFramesFfmpegGivesIt) {
    const CfrCase &c = GetParam();
    CfrScheduler cfr(c.rate, c.one_per_picture, c.lone_stream);
    std::vector<int64_t> copies(c.pictures.size(), 0);
    for (size_t i = 0; i < c.pictures.size(); ++i) {
        // Asked before the picture arrives: a picture written again when
        // the next one comes is one the scheduler said to keep.
        const bool keep = i > 0 && cfr.WouldRepeatLatest(c.pictures[i].pts_us);
        const CfrFrames frames = cfr.Push(c.pictures[i].pts_us, c.pictures[i].duration_us);
        if (i > 0) copies[i - 1] += frames.previous;
        if (frames.previous > 0) EXPECT_TRUE(keep) << "picture " << i - 1;
        copies[i] += frames.current;
    }
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(cfr.FirstFrame(), c.first_frame);
    int64_t total = 0;
    for (int64_t n : copies) total += n;
    EXPECT_EQ(cfr.FramesOut(), c.first_frame + total);
}

// 29.97 fps frame times as a microsecond clock truncates them.
std::vector<Picture> NtscTimes(int n) {
    std::vector<Picture> t;
    for (int i = 0; i < n; ++i) t.push_back({static_cast<int64_t>(i * 1001000000LL / 30000), 33366});
    return t;
}

// 50 fps pictures of 20 ms each.
std::vector<Picture> Fifty(int n) {
    std::vector<Picture> t;
    for (int i = 0; i < n; ++i) t.push_back({i * 20000, 20000});
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Timestamps, CfrTest,
    testing::Values(
        CfrCase{"Regular", {25, 1}, {{0, 40000}, {40000, 40000}, {80000, 40000}, {120000, 40000}},
                {1, 1, 1, 1}},
        CfrCase{"NtscTruncatedClock", {30000, 1001}, NtscTimes(5), {1, 1, 1, 1, 1}},
        // One missing picture: the one after the gap takes its frame too.
        CfrCase{"ShortGapFilledByTheLaterPicture", {25, 1},
                {{0, 40000}, {40000, 40000}, {120000, 40000}}, {1, 1, 2}},
        // A long gap: the earlier picture holds all but the last 1.6 frames.
        CfrCase{"LongGapMostlyHeldByTheEarlierPicture", {25, 1}, {{0, 40000}, {400000, 40000}},
                {9, 2}},
        // 50 fps pictures in a stream said to be 25 fps: half a frame rounds
        // to none, so each counts as a whole frame; they keep their frames
        // until they run more than 1.1 frames early, then every second one
        // is dropped.
        CfrCase{"FasterSourceDrops", {25, 1}, Fifty(8), {1, 1, 1, 1, 1, 0, 1, 0}},
        // Pictures shorter than half a frame count as a frame each, as ffmpeg
        // counts a duration that rounds to none: the third one is shown
        // (it would fall more than 1.1 frames behind at its own length).
        CfrCase{"ShortDurationsCountAsAFrame", {25, 1},
                {{0, 6000}, {6000, 10000}, {16000, 14000}, {30000, 18000}, {48000, 20000}},
                {1, 1, 1, 0, 1}},
        // The first picture also covers the time before it.
        CfrCase{"LateStartFillsFromZero", {25, 1}, {{80000, 40000}, {120000, 40000}}, {3, 1}},
        // An input of one stream starts at the first picture's own frame
        // when it comes half a frame late or more (a seek to 2.5 s of 25 fps
        // pictures at 2.48 and 2.52 s), and is written once there.
        CfrCase{"LoneStreamStartsAtItsFirstPicture", {25, 1},
                {{20000, 40000}, {60000, 40000}, {100000, 40000}}, {1, 1, 1}, false, true, 1},
        CfrCase{"LoneStreamLateByFrames", {25, 1}, {{80000, 40000}, {120000, 40000}}, {1, 1},
                false, true, 2},
        // Less than half a frame late, it takes frame 0 as any input does.
        CfrCase{"LoneStreamSlightlyLate", {25, 1}, {{16000, 40000}, {56000, 40000}}, {1, 1}, false,
                true, 0},
        // Jitter of a few milliseconds stays in its frame.
        CfrCase{"JitterRounds", {25, 1},
                {{0, 40000}, {43000, 40000}, {78000, 40000}, {121000, 40000}}, {1, 1, 1, 1}},
        // A long last picture is written for its whole duration.
        CfrCase{"LongLastPictureHeld", {25, 1}, {{0, 40000}, {40000, 160000}}, {1, 4}},
        CfrCase{"LonePictureWithoutDurationShownOnce", {25, 1}, {{0, 0}}, {1}},
        // Times days away from the picture before (damage) follow straight
        // on, backwards too; a gap of 29 hours is still a gap.
        CfrCase{"DamagedTimesFollowOn", {25, 1},
                {{0, 40000}, {40000, 0}, {200000000000LL, 40000}, {200000040000LL, 40000},
                 {-300000000000LL, 40000}},
                {1, 1, 1, 1, 1}},
        CfrCase{"GapOf29HoursKept", {1, 3600}, {{0, 3600000000LL}, {29 * 3600000000LL, 0}},
                {28, 2}},
        CfrCase{"Ntsc24", {24000, 1001}, {{0, 41708}, {41708, 41708}, {83416, 41709}}, {1, 1, 1}},
        // Timestamps too dense for a rate: one frame per picture.
        CfrCase{"OnePerPicture", {25, 1}, {{0, 1000}, {1000, 1000}, {2000, 1000}}, {1, 1, 1},
                true}),
    [](const testing::TestParamInfo<CfrCase> &info) { return std::string(info.param.name); });

// The latest picture must outlive the next one's arrival only when that
// one comes late enough to leave it frames to fill.
struct KeepCase {
    const char *name;
    int64_t next_pts_us;  // after a 25 fps picture at 0 lasting 40 ms
    bool keep;
};

TEST(CfrScheduler, KeepsTheLatestPictureOnlyForAGapItFills) {
    const KeepCase cases[] = {
        {"next_at_its_end", 40000, false},
        {"next_a_little_late", 60000, false},
        // One frame lost: the picture after it fills that frame itself.
        {"one_frame_later", 80000, false},
        {"two_frames_later", 120000, true},
        // A time days away is damage: the next one follows straight on.
        {"days_later", 200000000000LL, false},
    };
    for (const KeepCase &c : cases) {
        CfrScheduler cfr({25, 1});
        EXPECT_FALSE(cfr.WouldRepeatLatest(c.next_pts_us)) << c.name << ": nothing has arrived";
        cfr.Push(0, 40000);
        EXPECT_EQ(cfr.WouldRepeatLatest(c.next_pts_us), c.keep) << c.name;
        CfrScheduler each({25, 1}, true);
        each.Push(0, 40000);
        EXPECT_FALSE(each.WouldRepeatLatest(c.next_pts_us)) << c.name << ": one frame a picture";
    }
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

// Whether a declared rate is the pictures' own, or a container's clock.
TEST(PicturesKeepRate, TellsAFrameRateFromAClock) {
    // 480 fps in whole milliseconds: 2 and 3 ms apart.
    std::vector<int64_t> milliseconds;
    for (int i = 0; i < 25; ++i) milliseconds.push_back((i * 1000000LL / 480 + 500) / 1000 * 1000);
    EXPECT_TRUE(PicturesKeepRate(milliseconds, {480, 1}));
    EXPECT_TRUE(PicturesKeepRate(Times(1000, 25), {1000, 1}));
    EXPECT_TRUE(PicturesKeepRate(Shuffled(), {30, 1}));
    EXPECT_FALSE(PicturesKeepRate(Times(25, 25), {90000, 1}));  // a clock
    EXPECT_FALSE(PicturesKeepRate(Times(500, 25), {480, 1}));
    EXPECT_FALSE(PicturesKeepRate(Times(1000, 25), {0, 1}));
    EXPECT_FALSE(PicturesKeepRate({40000, 40000}, {25, 1}));
}

// The rate ffmpeg converts to, from a reader's base and average rates.
TEST(GuessedFrameRate, TakesTheAverageOnlyWhereTheBaseRateIsAClock) {
    const struct {
        FrameRate base, average, expected;
        const char *why;
    } cases[] = {
        {{1000, 1}, {4500, 259}, {4500, 259}, "a millisecond clock: the average"},
        {{90000, 1}, {25, 1}, {25, 1}, "an MPEG clock: the average"},
        {{25, 1}, {24, 1}, {25, 1}, "a frame rate: kept"},
        {{240, 1}, {240, 1}, {240, 1}, "high speed, and so on average: kept"},
        {{1000, 1}, {70, 1}, {1000, 1}, "an average of 70 or more is no guess"},
        {{210, 1}, {25, 1}, {210, 1}, "210 fps is not yet a clock"},
        {{1000, 1}, {0, 1}, {1000, 1}, "no average: kept"},
        {{0, 1}, {25, 1}, {0, 1}, "no base rate: none"},
    };
    for (const auto &c : cases) {
        const FrameRate r = GuessedFrameRate(c.base, c.average);
        EXPECT_EQ(r.num, c.expected.num) << c.why;
        EXPECT_EQ(r.den, c.expected.den) << c.why;
    }
}

TEST(SnapFrameRate, RefusesWhatIsNotARate) {
    EXPECT_FALSE(SnapFrameRate(0).valid());
    EXPECT_FALSE(SnapFrameRate(-5).valid());
    EXPECT_FALSE(SnapFrameRate(NAN).valid());
    EXPECT_FALSE(SnapFrameRate(INFINITY).valid());
}

}  // namespace
}  // namespace mediahost
