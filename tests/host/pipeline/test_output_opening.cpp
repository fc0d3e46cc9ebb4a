// The qt muxer's refusal names the half of the conversion that the
// module's own lines show failed, else both halves asked for.
#include "platform/host/mediahost/pipeline/output_opening.h"

#include <gtest/gtest.h>

namespace mediahost {
namespace {

TEST(QtMuxerRefusalTest, NamesTheHalfTheModuleSaysFailed) {
    struct Row {
        bool video, audio;
        const char *lines;
        const char *expected;
    } rows[] = {
        {true, true, "", "the qt muxer cannot write mp4v video at 320x240 with ima4 sound here"},
        {true, true, "SCCompressSequenceBegin failed: -8961\n",
         "the qt muxer cannot write mp4v video at 320x240 here (SCCompressSequenceBegin failed: -8961)"},
        {true, true, "SoundConverterOpen: -50\n",
         "the qt muxer cannot write ima4 sound here (SoundConverterOpen: -50)"},
        {true, true, "ConverterErr\n", "the qt muxer cannot write ima4 sound here (ConverterErr)"},
        // Both named by the module: both halves.
        {true, true, "SCCompressSequenceBegin\nSoundConverterOpen\n",
         "the qt muxer cannot write mp4v video at 320x240 with ima4 sound here "
         "(SCCompressSequenceBegin; SoundConverterOpen)"},
        // Only what was asked is named.
        {true, false, "", "the qt muxer cannot write mp4v video at 320x240 here"},
        {false, true, "SoundConverterOpen\n",
         "the qt muxer cannot write ima4 sound here (SoundConverterOpen)"},
    };
    for (const Row &r : rows) {
        OutputPlan plan;
        plan.video = r.video;
        plan.audio = r.audio;
        plan.vcodec = "mp4v";
        plan.acodec = "ima4";
        plan.width = 320;
        plan.height = 240;
        EXPECT_EQ(QtMuxerRefusal(plan, r.lines), r.expected) << r.lines;
    }
}

}  // namespace
}  // namespace mediahost
