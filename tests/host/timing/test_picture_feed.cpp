// Pictures on a constant frame rate as the conversion writes them: a gap
// filled with the picture before (copied when its reader only lent it), a
// stretch's end, a lone stream's late start, a writer's failure.
#include "platform/host/mediahost/timing/picture_feed.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace mediahost {
namespace {

constexpr RateChoice k25{{25, 1}, false};

struct Picture {
    int64_t pts_us;
    uint8_t value;  // the picture's one byte
};

struct FeedCase {
    const char *name;
    bool lone_stream;
    int64_t length_us;
    std::vector<Picture> pictures;
    bool lend;  // the reader lends each picture, overwriting it at the next read
    std::vector<std::pair<int64_t, uint8_t>> written;  // frame index, picture
};

void PrintTo(const FeedCase &c, std::ostream *os) { *os << c.name; }

class PictureFeedTest : public testing::TestWithParam<FeedCase> {};

TEST_P(PictureFeedTest, WritesEachPictureForItsFrames) {
    const FeedCase &c = GetParam();
    std::vector<std::pair<int64_t, uint8_t>> written;
    PictureFeed feed(k25, c.lone_stream, c.length_us,
                     [&](const uint8_t *i420, int64_t frame, std::string *) {
                         written.emplace_back(frame, *i420);
                         return true;
                     });
    uint8_t reader_buffer = 0;
    std::string error;
    for (const Picture &p : c.pictures) {
        DecodedItem item;
        item.is_video = true;
        item.pts_us = p.pts_us;
        item.duration_us = 40000;
        if (c.lend) {
            reader_buffer = p.value;  // the read overwrites the last one lent
            item.lent = &reader_buffer;
            item.lent_size = 1;
        } else {
            item.data = {p.value};
        }
        ASSERT_TRUE(feed.Push(item, &error)) << error;
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(feed.FramesOut(), written.empty() ? 0 : written.back().first + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFeedTest,
    testing::Values(
        FeedCase{"OneFramePerPictureOnTheRate", false, INT64_MAX,
                 {{0, 1}, {40000, 2}, {80000, 3}}, false, {{0, 1}, {1, 2}, {2, 3}}},
        // Two frames missing: the picture before fills the first, the next
        // one (brought forward, as ffmpeg brings it) the second.
        FeedCase{"AGapIsFilledByThePictureBefore", false, INT64_MAX,
                 {{0, 1}, {120000, 2}}, false, {{0, 1}, {1, 1}, {2, 2}, {3, 2}}},
        // The same with lent pictures: the one before was copied in time,
        // before the next read overwrote it.
        FeedCase{"ALentPictureIsKeptForTheGap", false, INT64_MAX,
                 {{0, 1}, {120000, 2}}, true, {{0, 1}, {1, 1}, {2, 2}, {3, 2}}},
        // 100 ms at 25 fps: the frames that start in it, 0 to 2.
        FeedCase{"AStretchEndsWithItsLastFrame", false, 100000,
                 {{0, 1}, {40000, 2}, {80000, 3}, {120000, 4}, {160000, 5}}, false,
                 {{0, 1}, {1, 2}, {2, 3}}},
        // Beside other streams the first picture is held from time 0; alone,
        // the output starts at it.
        FeedCase{"LateFirstPictureBesideOthers", false, INT64_MAX, {{80000, 1}}, false,
                 {{0, 1}, {1, 1}, {2, 1}}},
        FeedCase{"LateFirstPictureAlone", true, INT64_MAX, {{80000, 1}}, false, {{2, 1}}}),
    [](const testing::TestParamInfo<FeedCase> &info) { return std::string(info.param.name); });

TEST(PictureFeedFailure, TheWritersErrorComesBack) {
    PictureFeed feed(k25, false, INT64_MAX, [](const uint8_t *, int64_t, std::string *error) {
        *error = "No space left on device";
        return false;
    });
    DecodedItem item;
    item.is_video = true;
    item.data = {1};
    std::string error;
    EXPECT_FALSE(feed.Push(item, &error));
    EXPECT_EQ(error, "No space left on device");
}

}  // namespace
}  // namespace mediahost
