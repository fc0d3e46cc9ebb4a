// The frame timing the muxer gives the writer for a host frame rate.
#include "bridge/writer_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(WriterFrameTiming, RatesThat600HoldsKeep600AndOthersGetTheirOwnScale) {
    struct Case {
        int32_t num, den;
        int32_t duration, scale;
    } cases[] = {
        {25, 1, 24, 600},
        {30, 1, 20, 600},
        {50, 2, 24, 600},        // reduced first
        {1, 25, 15000, 600},     // one frame every 25 s
        {24, 1, 25, 600},
        {0, 1, 25, 600},         // no rate given
        // 600 cannot hold these: a truncated duration would drift.
        {30000, 1001, 1001, 30000},
        {24000, 1001, 1001, 24000},
        {60000, 1001, 1001, 60000},
        {60000, 2002, 1001, 30000},
        {48, 1, 1, 48},
        {1000, 1, 1, 1000},
        // Not a rate.
        {-25, 1, 0, 600},
        {25, 0, 0, 600},
        // A picture longer than a 32-bit duration of 1/600 s: no movie holds it.
        {1, 3579139, 2147483400, 600},
        {1, 3579140, 0, 600},
        {1, 2147483647, 0, 600},
    };
    for (const auto &c : cases) {
        const QTFrameTiming t = qt_writer_frame_timing(c.num, c.den);
        EXPECT_EQ(t.frameDuration, c.duration) << c.num << "/" << c.den;
        EXPECT_EQ(t.timeScale, c.scale) << c.num << "/" << c.den;
    }
}

TEST(WriterFrameTiming, EveryWrittenRateIsExact) {
    // duration / scale must be den / num exactly, whatever the rate.
    for (int32_t num : {1, 7, 23, 25, 29, 30, 599, 601, 1200, 24000, 30000, 120000})
        for (int32_t den : {1, 2, 3, 1001, 1000}) {
            const QTFrameTiming t = qt_writer_frame_timing(num, den);
            ASSERT_GT(t.frameDuration, 0);
            EXPECT_EQ(int64_t(t.frameDuration) * num, int64_t(t.timeScale) * den)
                << num << "/" << den;
        }
}

}  // namespace
