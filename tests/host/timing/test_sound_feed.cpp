// The sound written in step with its times: silence before sound that
// starts late beside pictures and in a gap a reader left, none for the
// clock's rounding, and blocks of the muxer's frame size.
#include "platform/host/mediahost/timing/sound_feed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace mediahost {
namespace {

constexpr int kRate = 8000;  // mono: one 16-bit sample is 125 us
constexpr int kFrameSamples = 160;

struct Block {
    int64_t pts_us;
    int samples;
    int16_t value;  // every sample of the block
};

// `count` samples of `value` in a row.
struct Run {
    int16_t value;
    int count;
    bool operator==(const Run &o) const { return value == o.value && count == o.count; }
};

void PrintTo(const Run &r, std::ostream *os) { *os << r.count << " x " << r.value; }

struct FeedCase {
    const char *name;
    bool beside_pictures;
    std::vector<Block> blocks;
    std::vector<Run> written;
};

void PrintTo(const FeedCase &c, std::ostream *os) { *os << c.name; }

std::vector<Run> Runs(const std::vector<int16_t> &samples) {
    std::vector<Run> runs;
    for (int16_t s : samples) {
        if (runs.empty() || runs.back().value != s) runs.push_back({s, 0});
        ++runs.back().count;
    }
    return runs;
}

class SoundFeedTest : public testing::TestWithParam<FeedCase> {};

TEST_P(SoundFeedTest, WritesTheSoundInStepWithItsTimes) {
    const FeedCase &c = GetParam();
    std::vector<int16_t> written;
    std::vector<size_t> block_sizes;
    SoundFeed feed(kRate, 1, kFrameSamples, c.beside_pictures,
                   [&](const uint8_t *d, size_t n, int64_t first, std::string *) {
                       EXPECT_EQ(first, static_cast<int64_t>(written.size()));
                       const size_t at = written.size();
                       written.resize(at + n / 2);
                       memcpy(written.data() + at, d, n);
                       block_sizes.push_back(n);
                       return true;
                   });
    std::string error;
    for (const Block &b : c.blocks) {
        const std::vector<int16_t> samples(b.samples, b.value);
        ASSERT_TRUE(feed.Push(b.pts_us, reinterpret_cast<const uint8_t *>(samples.data()),
                              samples.size() * 2, &error))
            << error;
    }
    ASSERT_TRUE(feed.Flush(&error)) << error;
    EXPECT_EQ(Runs(written), c.written);
    EXPECT_EQ(feed.SamplesWritten(), static_cast<int64_t>(written.size()));
    EXPECT_EQ(feed.SamplesIn(), static_cast<int64_t>(written.size()));
    // Every block but the last is one muxer frame.
    for (size_t i = 0; i + 1 < block_sizes.size(); ++i)
        EXPECT_EQ(block_sizes[i], static_cast<size_t>(kFrameSamples) * 2) << "block " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundFeedTest,
    testing::Values(
        FeedCase{"BesidePicturesLateSoundIsPrecededBySilence", true,
                 {{500000, 800, 7}}, {{0, 4000}, {7, 800}}},
        FeedCase{"AloneItStartsWhereItStarts", false, {{500000, 800, 7}}, {{7, 800}}},
        // Before any sound, even a small lead is silence.
        FeedCase{"ASmallLeadBesidePictures", true, {{10000, 80, 7}}, {{0, 80}, {7, 80}}},
        // A block 100 ms later than the sound reaches: a skipped block.
        FeedCase{"AGapIsFilled", false,
                 {{0, 800, 7}, {200000, 800, 9}}, {{7, 800}, {0, 800}, {9, 800}}},
        // 10 ms late is the clock's rounding, not a gap.
        FeedCase{"RoundingIsNoGap", false,
                 {{0, 800, 7}, {110000, 800, 9}}, {{7, 800}, {9, 800}}},
        // A block that comes early overlaps nothing and is not cut.
        FeedCase{"AnEarlyBlockIsKept", false,
                 {{0, 800, 7}, {50000, 800, 9}}, {{7, 800}, {9, 800}}}),
    [](const testing::TestParamInfo<FeedCase> &info) { return std::string(info.param.name); });

TEST(SoundFeedFailure, TheWritersErrorComesBack) {
    SoundFeed feed(kRate, 2, kFrameSamples, false,
                   [](const uint8_t *, size_t, int64_t, std::string *error) {
                       *error = "No space left on device";
                       return false;
                   });
    const std::vector<int16_t> samples(2 * kFrameSamples, 1);
    std::string error;
    EXPECT_FALSE(feed.Push(0, reinterpret_cast<const uint8_t *>(samples.data()),
                           samples.size() * 2, &error));
    EXPECT_EQ(error, "No space left on device");
}

TEST(SoundFeedFailure, ALongGapIsFilledInPiecesUntilTheWriterFails) {
    int64_t written = 0;
    SoundFeed feed(kRate, 1, kFrameSamples, true,
                   [&](const uint8_t *, size_t n, int64_t, std::string *error) {
                       if (written >= 3 * kRate) {
                           *error = "write failed";
                           return false;
                       }
                       written += static_cast<int64_t>(n / 2);
                       return true;
                   });
    const std::vector<int16_t> samples(80, 1);
    std::string error;
    // An hour of silence before the sound: the failure stops it early.
    EXPECT_FALSE(feed.Push(3600LL * 1000000, reinterpret_cast<const uint8_t *>(samples.data()),
                           samples.size() * 2, &error));
    EXPECT_EQ(error, "write failed");
    EXPECT_LT(feed.SamplesIn(), 5LL * kRate);
}

}  // namespace
}  // namespace mediahost
