// Where -ss starts each kind: counted from the input's start, on each
// kind's clock ticks, and never before the reader's 0.
#include "platform/host/mediahost/timing/timeline_start.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mediahost {
namespace {

struct StartCase {
    const char *name;
    int64_t asked_us;
    sysav::SeekClocks clocks;
    bool module_reader;
    int64_t span_us, video_us, audio_us, seek_us;
    bool seeks;
};

void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class StartsOnClocksTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartsOnClocksTest, StartsEachKindWhereFfmpegDoes) {
    const StartCase &c = GetParam();
    const StretchStarts s = StartsOnClocks(c.asked_us, c.clocks, c.module_reader);
    EXPECT_EQ(s.span_us, c.span_us);
    EXPECT_EQ(s.video_us, c.video_us);
    EXPECT_EQ(s.audio_us, c.audio_us);
    EXPECT_EQ(s.SeekUs(), c.seek_us);
    EXPECT_EQ(s.Seeks(), c.seeks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartsOnClocksTest,
    testing::Values(
        // No -ss: nothing is moved, whatever the clocks.
        StartCase{"FromTheStart", 0, {500000, {1, 25}, {1, 1000}}, false, 0, 0, 0, 0, false},
        // AVI's frame clock rounds the video's start to 40 ms ticks; the
        // sound's millisecond clock keeps it; reading starts at the earlier.
        StartCase{"OnTheKindsTicks", 1010000, {0, {1, 25}, {1, 1000}}, false, 1010000, 1000000,
                  1010000, 1000000, true},
        // Counted from an input that starts at 2 s of its own time.
        StartCase{"LateStartingInput", 1000000, {2000000, {1, 25}, {0, 1}}, false, 1000000,
                  1000000, 1000000, 1000000, true},
        // Opus' codec delay puts the input's start 6.5 ms before the file's
        // time 0: the host's reader counts from there, the module's from 0.
        // (The sound's start, 993.5 ms of the file's time, rounds to its
        // millisecond tick 994.)
        StartCase{"EarlyInputHostReader", 1000000, {-6500, {0, 1}, {1, 1000}}, false, 1000000,
                  1000000, 1000500, 1000000, true},
        StartCase{"EarlyInputModuleReader", 1000000, {-6500, {0, 1}, {1, 1000}}, true, 993500,
                  993500, 994000, 993500, true},
        // A start within the codec delay is the module's 0: nothing to seek.
        StartCase{"WithinTheDelay", 5000, {-6500, {0, 1}, {0, 1}}, true, 0, -1500, -1500, 0,
                  false}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mediahost
