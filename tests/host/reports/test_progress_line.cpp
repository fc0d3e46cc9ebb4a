// The progress line's text: frame= only for outputs with pictures, the share
// done and the time left only when the input's duration is known.
#include "platform/host/mediahost/reports/progress.h"

#include <gtest/gtest.h>

namespace {

using mediahost::Progress;

// Each row fixes the whole line, so field widths and padding are checked too. The time left is the
// remaining media divided by the speed: 1 s passed in 10 s of wall time is 0.1x, and the other
// 3599 s then take 35990 s, shown as 09:59:50.
TEST(ProgressLine, ShowsWhatIsKnown) {
    const struct {
        const char *what;
        // A frame count of -1 drops the frame= field, while 0 still prints it. Sizes count 1024
        // bytes to the kB, so 115712 gives 113kB.
        int64_t frames, media_us, bytes;
        double wall_s;
        // Zero means unknown. Media past this length holds at 100% with no time left, though time=
        // still shows the real 10.40.
        int64_t total_us;
        const char *line;
    } cases[] = {
        {"pictures, duration unknown", 50, 2000000, 115712, 0.5, 0,
         "frame=   50 time=00:00:02.00 speed=4x size=   113kB"},
        {"sound alone: no frame count", -1, 2000000, 4096, 0.5, 0,
         "time=00:00:02.00 speed=4x size=     4kB"},
        {"a fifth done at 4x: 2 s of 10 in 0.5 s leaves 2 s", 50, 2000000, 115712, 0.5, 10000000,
         "frame=   50 time=00:00:02.00 speed=4x size=   113kB  20% eta=00:00:02"},
        {"sound alone with a duration", -1, 5000000, 0, 10, 20000000,
         "time=00:00:05.00 speed=0.5x size=     0kB  25% eta=00:00:30"},
        {"nothing passed yet: no promise", 0, 0, 0, 0.2, 10000000,
         "frame=    0 time=00:00:00.00 speed=0x size=     0kB   0% eta=N/A"},
        {"past the duration stays at the end", 260, 10400000, 1 << 20, 2, 10000000,
         "frame=  260 time=00:00:10.40 speed=5.2x size=  1024kB 100% eta=00:00:00"},
        {"hours of time left", 25, 1000000, 0, 10, 3600000000LL,
         "frame=   25 time=00:00:01.00 speed=0.1x size=     0kB   0% eta=09:59:50"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Progress::Format(c.frames, c.media_us, c.bytes, c.wall_s, c.total_us), c.line)
            << c.what;
}

}  // namespace
