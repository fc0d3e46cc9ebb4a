// With the QuickTime services' codecs on one thread (as the fuzz targets run
// them, so that each input runs the same way every time) a movie reads to
// the same pictures and sound as with their threads, also pictures large
// enough to be decoded ahead on a thread of their own.
#include "platform/qtml/qtml_testing.h"
#include "qt_plugin/plugin_records.h"
#include "tests/common/through_host/read_through.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadOnOneThread, GivesWhatTheThreadsGive) {
    PluginSlotFunction slot = nullptr;
    plugin_open(&slot);
    AVInputFormat *qt = av_find_input_format("qt");
    ASSERT_NE(qt, nullptr);
    const std::string path = testsupport::MakeFixture(
        "reader_one_thread.mov", "-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=r=22050 "
                             "-t 0.6 -c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p "
                             "-c:a aac");
    readthrough::ReadOutcome outcome[2];
    for (int threads : {0, 1}) {
        QTMLTestSetCodecThreads(threads);
        outcome[threads] = readthrough::ReadThrough(qt, path.c_str(), readthrough::ReadLimits());
    }
    QTMLTestSetCodecThreads(0);
    ASSERT_EQ(outcome[0].header, 0);
    EXPECT_EQ(outcome[0].pictures, 15);
    EXPECT_GT(outcome[0].soundBytes, 0);
    EXPECT_EQ(outcome[1].header, 0);
    EXPECT_EQ(outcome[1].pictures, outcome[0].pictures);
    EXPECT_EQ(outcome[1].soundBytes, outcome[0].soundBytes);
    EXPECT_EQ(outcome[1].checksum, outcome[0].checksum);
}

}  // namespace
