// Re-blocking sound into the muxer's frame size.
#include "platform/host/mediahost/timing/audio_reblocker.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>
#include <ostream>

namespace mediahost {
namespace {

// Pushes a known byte ramp through AudioReblocker in pieces of varied size and records each sink
// call's size and the joined bytes. The parameterised test compares both with what is expected;
// two plain tests cover a failing sink and a repeated flush. The sink holds only a pointer, so a
// Collected must outlive the reblocker's use of it.
struct Collected {
    std::vector<size_t> sizes;
    std::vector<uint8_t> bytes;
};

AudioReblocker::Sink CollectInto(Collected *c) {
    return [c](const uint8_t *data, size_t size) {
        c->sizes.push_back(size);
        c->bytes.insert(c->bytes.end(), data, data + size);
        return true;
    };
}

std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    // Seven is odd, so values repeat only every 256 bytes, and a shift by less than that shows in
    // the comparison.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

struct ReblockCase {
    const char *name;
    size_t block;
    std::vector<size_t> pushes;
    // Includes the short block from Flush: pushes of 60, 60, 60 and 30 at block size 100 give 100,
    // 100, then 10.
    std::vector<size_t> expected_blocks;
};

// Cases print by name in test listings.
void PrintTo(const ReblockCase &c, std::ostream *os) { *os << c.name; }

class ReblockTest : public testing::TestWithParam<ReblockCase> {};

TEST_P(ReblockTest, FullBlocksThenOneShortLastBlockInOrder) {
    const ReblockCase &c = GetParam();
    const size_t total = std::accumulate(c.pushes.begin(), c.pushes.end(), size_t{0});
    const std::vector<uint8_t> input = Ramp(total);
    Collected got;
    AudioReblocker reblocker(c.block, CollectInto(&got));
    size_t at = 0;
    for (size_t n : c.pushes) {
        ASSERT_TRUE(reblocker.Push(input.data() + at, n));
        at += n;
    }
    ASSERT_TRUE(reblocker.Flush());
    EXPECT_EQ(got.sizes, c.expected_blocks);
    EXPECT_EQ(got.bytes, input);  // nothing lost, nothing invented, order kept
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReblockTest,
    testing::Values(
        ReblockCase{"ExactMultiple", 4096, {4096, 4096}, {4096, 4096}},
        ReblockCase{"SmallPiecesGather", 4096, {1000, 1000, 1000, 1096, 8}, {4096, 8}},
        ReblockCase{"LargePushSplits", 4096, {10000}, {4096, 4096, 1808}},
        ReblockCase{"StraddlingPushes", 100, {60, 60, 60, 30}, {100, 100, 10}},
        ReblockCase{"ShorterThanOneBlock", 4096, {12}, {12}},
        ReblockCase{"Nothing", 4096, {}, {}}),
    [](const testing::TestParamInfo<ReblockCase> &info) { return std::string(info.param.name); });

TEST(AudioReblocker, StopsWhenTheSinkFails) {
    int calls = 0;
    // Accepts the first block and refuses the second, so 16 bytes, four blocks' worth, must end
    // after two calls.
    AudioReblocker reblocker(4, [&calls](const uint8_t *, size_t) { return ++calls < 2; });
    const std::vector<uint8_t> input = Ramp(16);
    EXPECT_FALSE(reblocker.Push(input.data(), input.size()));
    EXPECT_EQ(calls, 2);
}

TEST(AudioReblocker, FlushTwiceSendsTheRemainderOnce) {
    Collected got;
    AudioReblocker reblocker(8, CollectInto(&got));
    const std::vector<uint8_t> input = Ramp(3);
    ASSERT_TRUE(reblocker.Push(input.data(), input.size()));
    ASSERT_TRUE(reblocker.Flush());
    // Nothing is left by now; even an empty sink call would add a size and fail the check below.
    ASSERT_TRUE(reblocker.Flush());
    EXPECT_EQ(got.sizes, std::vector<size_t>{3});
}

}  // namespace
}  // namespace mediahost
