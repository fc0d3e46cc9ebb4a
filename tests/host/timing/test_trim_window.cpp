// Times in ffmpeg's forms, the stretch -ss/-t/-to choose, and cutting decoded
// pictures and sound to that stretch.
#include "platform/host/mediahost/command_line/time_text.h"
#include "platform/host/mediahost/timing/trim_window.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace mediahost {
namespace {

struct TimeCase {
    const char *text;
    bool ok;
    int64_t us;
};

TEST(TimeText, SecondsAndClockForms) {
    const TimeCase cases[] = {
        {"0", true, 0},
        {"12", true, 12000000},
        {"1.5", true, 1500000},
        {"0.000001", true, 1},
        {"2.1234567", true, 2123456},  // past the sixth decimal: dropped
        {"1500ms", true, 1500000},
        {"250000us", true, 250000},
        {"3s", true, 3000000},
        {"01:02", true, 62000000},
        {"1:02:03.25", true, 3723250000},
        {"00:00:00.770", true, 770000},
        {"100:00:00", true, 360000000000},
        {"", false, 0},
        {"-1", false, 0},
        {"1.", false, 0},
        {".5", false, 0},
        {"abc", false, 0},
        {"1:60", false, 0},
        {"1:2:3:4", false, 0},
        {"5m", false, 0},
        {"1:02s", false, 0},
        {"99999999999999999999", false, 0},
        // Hours that fit as digits but not once made microseconds: the
        // largest time taken is 2^40 seconds.
        {"305419896:00:00", true, 1099511625600000000},
        {"305419897:00:00", false, 0},
        {"1009446828478:00:00", false, 0},
        {"1099511627776", true, 1099511627776000000},
        {"1099511627777", false, 0},
    };
    for (const TimeCase &c : cases) {
        int64_t us = -7;
        EXPECT_EQ(ParseTimeText(c.text, &us), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(us, c.us) << c.text;
        }
    }
}

TEST(TrimSpan, StartLengthAndEnd) {
    struct Case {
        TrimOptions options;
        bool ok;
        int64_t start, length;
    };
    const Case cases[] = {
        {{"", "", ""}, true, 0, INT64_MAX},
        {{"1.5", "", ""}, true, 1500000, INT64_MAX},
        {{"1", "2", ""}, true, 1000000, 2000000},
        {{"1", "", "4"}, true, 1000000, 3000000},
        {{"1", "2", "9"}, true, 1000000, 2000000},  // -t wins over -to
        {{"", "", "0:03"}, true, 0, 3000000},
        {{"2", "", "1"}, false, 0, 0},
        {{"2", "", "2"}, false, 0, 0},
        {{"", "0", ""}, false, 0, 0},
        {{"x", "", ""}, false, 0, 0},
    };
    for (const Case &c : cases) {
        TrimSpan span;
        const std::string error = ChooseTrimSpan(c.options, &span);
        EXPECT_EQ(error.empty(), c.ok) << c.options.start << " " << c.options.duration << " "
                                       << c.options.end << ": " << error;
        if (!c.ok) continue;
        EXPECT_EQ(span.start_us, c.start);
        EXPECT_EQ(span.length_us, c.length);
    }
}

DecodedItem Sound(int64_t pts_us, int frames) {
    DecodedItem item;
    item.pts_us = pts_us;
    for (int i = 0; i < frames; ++i) {
        item.data.push_back(uint8_t(i));
        item.data.push_back(uint8_t(i >> 8));
    }
    return item;
}

TEST(TrimWindow, SoundIsCutToTheSample) {
    // 1000 Hz mono: a sample a millisecond. Stretch 10.5 ms .. 30.5 ms.
    TrimWindow window(TrimSpan{10500, 20000}, 1000, 1);
    DecodedItem before = Sound(0, 10);  // samples 0-9: all before
    EXPECT_FALSE(window.Keep(&before));
    DecodedItem across = Sound(10000, 10);  // samples 10-19: 10 rounds to the start
    ASSERT_TRUE(window.Keep(&across));
    EXPECT_EQ(across.data.size(), 2u * 9);
    EXPECT_EQ(across.data[0], 1) << "the first kept sample is the block's second";
    EXPECT_EQ(across.pts_us, 0);
    EXPECT_EQ(across.duration_us, 9000);
    EXPECT_FALSE(window.AudioDone());
    DecodedItem last = Sound(20000, 20);  // samples 20-39: the stretch ends at 31
    ASSERT_TRUE(window.Keep(&last));
    EXPECT_EQ(last.data.size(), 2u * 11);
    EXPECT_EQ(last.pts_us, 9000);
    EXPECT_TRUE(window.AudioDone());
    DecodedItem after = Sound(40000, 5);
    EXPECT_FALSE(window.Keep(&after));
}

TEST(TrimWindow, PicturesByTheirStart) {
    TrimWindow window(TrimSpan{1000000, 500000}, 0, 0);
    const struct {
        int64_t pts;
        bool kept;
        int64_t newPts;
    } cases[] = {{960000, false, 0}, {1000000, true, 0}, {1040000, true, 40000},
                 {1480000, true, 480000}, {1500000, false, 0}};
    for (const auto &c : cases) {
        DecodedItem picture;
        picture.is_video = true;
        picture.pts_us = c.pts;
        picture.duration_us = 40000;
        EXPECT_EQ(window.Keep(&picture), c.kept) << c.pts;
        if (c.kept) {
            EXPECT_EQ(picture.pts_us, c.newPts);
        }
        if (c.pts == 1480000) {
            EXPECT_EQ(picture.duration_us, 20000) << "cut at the end";
        }
    }
    EXPECT_TRUE(window.VideoDone());
}

// Each kind starts where its own stream's clock puts the start (ffmpeg
// rounds -ss 1.37 to a whole 1/25 s frame, 1.36, and to a whole 4/125 s AC-3
// frame, 1.376), and keeps the same length from there.
TEST(TrimWindow, EachKindFromItsOwnStart) {
    TrimWindow window(TrimSpan{1370000, 100000}, 1000, 1);
    window.StartKindsAt(1360000, 1376000);
    DecodedItem picture;
    picture.is_video = true;
    picture.pts_us = 1360000;
    picture.duration_us = 40000;
    ASSERT_TRUE(window.Keep(&picture));
    EXPECT_EQ(picture.pts_us, 0);
    picture.pts_us = 1440000;
    picture.duration_us = 40000;
    ASSERT_TRUE(window.Keep(&picture));
    EXPECT_EQ(picture.duration_us, 20000) << "cut 100 ms after its own start";

    DecodedItem sound;  // 1 kHz mono: a frame per millisecond, from 1.370 s
    sound.pts_us = 1370000;
    sound.data.assign(2 * 200, 0);
    for (size_t i = 0; i < sound.data.size(); i += 2) sound.data[i] = uint8_t(i / 2);
    ASSERT_TRUE(window.Keep(&sound));
    EXPECT_EQ(sound.pts_us, 0);
    ASSERT_EQ(sound.data.size(), 2u * 100);
    EXPECT_EQ(sound.data[0], 6) << "from 1.376 s";
}

}  // namespace
}  // namespace mediahost
