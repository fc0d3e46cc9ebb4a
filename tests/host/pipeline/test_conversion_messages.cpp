// The line a conversion of a file cut short ends with.
#include "platform/host/mediahost/pipeline/conversion_messages.h"

#include <gtest/gtest.h>

namespace mediahost {
namespace {

TEST(ConversionMessagesTest, ACutFileSaysHowMuchWasConverted) {
    struct Row {
        int64_t written_us, expected_us;
        const char *line;
    } rows[] = {
        {12340000, 60000000, "mediahost: in.mov: the file is cut short: converted 12.3 s of 60.0 s\n"},
        // The whole duration not known: how much was converted alone.
        {12360000, 0, "mediahost: in.mov: the file is cut short: converted 12.4 s\n"},
        {0, 5000000, "mediahost: in.mov: the file is cut short: converted 0.0 s of 5.0 s\n"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(CutShortLine("in.mov", r.written_us, r.expected_us), r.line);
}

}  // namespace
}  // namespace mediahost
