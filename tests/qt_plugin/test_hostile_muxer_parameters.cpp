// The output format "qt" given stream parameters no movie can have: picture
// sizes of zero, odd, negative and huge; sample rates of zero and huge;
// zero, many and negative channels; time bases with zeros. Each row says
// what must come of it: refused by the header with which line printed, and
// what is left on disk; or written, with which streams as ffprobe reads
// them. None may crash or overflow.
#include "tests/qt_plugin/module_setup.h"
#include "qt_plugin/codec_ids.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/through_host/write_through.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int kRefused = -1;
constexpr int kWritten = 0;

struct ParameterCase {
    const char *label;
    bool video;
    int width, height;
    AVRational rate;
    bool audio;
    int channels, sampleRate;
    // What must come of it.
    int header;           // kRefused or kWritten
    const char *printed;  // the module's lines on standard output, exactly
    const char *file;     // what is left on disk (ffref::StreamSummary)
};

void RunCases(const std::vector<ParameterCase> &cases) {
    qtplugin_test::RegisterModuleOnce();
    AVOutputFormat *qt = av_find_output_format("qt");
    ASSERT_NE(qt, nullptr);
    for (const ParameterCase &c : cases) {
        SCOPED_TRACE(c.label);
        scratch::Folder dir("parameters");
        writethrough::WriteSpec wanted;
        wanted.path = dir.File("hostile.mov");
        wanted.format = qt;
        if (c.video) {
            wanted.videoEncoderId = CODEC_ID_MPEG4_QT;
            wanted.videoCodecId = CODEC_ID_RAWVIDEO;
            wanted.width = c.width;
            wanted.height = c.height;
            wanted.rate = c.rate;
        }
        if (c.audio) {
            wanted.audioEncoderId = CODEC_ID_MPEG4AAC_QT;
            wanted.audioCodecId = CODEC_ID_PCM_S16BE;
            wanted.channels = c.channels;
            wanted.sampleRate = c.sampleRate;
        }
        CaptureStdout();
        const writethrough::WriteOutcome w = writethrough::WriteThrough(wanted);
        const std::string printed = GetCapturedStdout();

        EXPECT_EQ(w.header, c.header);
        EXPECT_EQ(printed, c.printed);
        if (w.header == kWritten) {
            EXPECT_EQ(w.trailer, 0);
            EXPECT_EQ(w.encoderFailures, 0);
        }
        EXPECT_EQ(ffref::StreamSummary(wanted.path), c.file);
    }
}

const AVRational k25{25, 1};
const char kSizeRefused[] = "video size or timing out of range\n";
const char kNothingLeft[] = "the movie would hold no stream: nothing is written\n";

// The writer checks the size when the movie is begun, after the file is
// made: the refused movie is finished, empty, rather than left half-made.
TEST(HostileMuxerParameters, PictureSizes) {
    RunCases({
        {"0 x 0", true, 0, 0, k25, false, 0, 0, kRefused, kSizeRefused, "no stream"},
        {"0 x 24", true, 0, 24, k25, false, 0, 0, kRefused, kSizeRefused, "no stream"},
        {"32 x 0", true, 32, 0, k25, false, 0, 0, kRefused, kSizeRefused, "no stream"},
        {"1 x 1", true, 1, 1, k25, false, 0, 0, kWritten, "",
         "video 1x1, 2 pictures over 48 of 1/600"},
        {"33 x 17 (odd)", true, 33, 17, k25, false, 0, 0, kWritten, "",
         "video 33x17, 2 pictures over 48 of 1/600"},
        {"-32 x 24", true, -32, 24, k25, false, 0, 0, kRefused, kSizeRefused, "no stream"},
        {"32 x -24", true, 32, -24, k25, false, 0, 0, kRefused, kSizeRefused, "no stream"},
        {"65536 x 65536", true, 65536, 65536, k25, false, 0, 0, kRefused, kSizeRefused,
         "no stream"},
        {"100000 x 2", true, 100000, 2, k25, false, 0, 0, kRefused, kSizeRefused, "no stream"},
        {"INT_MAX x INT_MAX", true, INT_MAX, INT_MAX, k25, false, 0, 0, kRefused, kSizeRefused,
         "no stream"},
    });
}

// Rates a sound description cannot hold are refused before the file exists.
TEST(HostileMuxerParameters, SampleRates) {
    RunCases({
        {"0 Hz", false, 0, 0, k25, true, 2, 0, kRefused,
         "sound of 2 channels at 0 Hz cannot be written: the movie gets no sound\n"
         "the movie would hold no stream: nothing is written\n",
         "no file"},
        {"1 Hz", false, 0, 0, k25, true, 2, 1, kWritten, "", "audio 2 x 1 Hz, 2048 samples"},
        {"-44100 Hz", false, 0, 0, k25, true, 2, -44100, kRefused,
         "sample rate -44100 Hz cannot be written: QuickTime sound rates go up to 65535 Hz\n",
         "no file"},
        {"65535 Hz", false, 0, 0, k25, true, 2, 65535, kWritten, "",
         "audio 2 x 65535 Hz, 2048 samples"},
        {"65536 Hz", false, 0, 0, k25, true, 2, 65536, kRefused,
         "sample rate 65536 Hz cannot be written: QuickTime sound rates go up to 65535 Hz\n",
         "no file"},
        {"1000000000 Hz", false, 0, 0, k25, true, 2, 1000000000, kRefused,
         "sample rate 1000000000 Hz cannot be written: QuickTime sound rates go up to 65535 "
         "Hz\n",
         "no file"},
        {"INT_MAX Hz", false, 0, 0, k25, true, 2, INT_MAX, kRefused,
         "sample rate 2147483647 Hz cannot be written: QuickTime sound rates go up to 65535 "
         "Hz\n",
         "no file"},
    });
}

TEST(HostileMuxerParameters, Channels) {
    RunCases({
        {"0 channels", false, 0, 0, k25, true, 0, 8000, kRefused,
         "sound of 0 channels at 8000 Hz cannot be written: the movie gets no sound\n"
         "the movie would hold no stream: nothing is written\n",
         "no file"},
        {"-2 channels", false, 0, 0, k25, true, -2, 8000, kRefused,
         "-2 sound channels cannot be written: QuickTime sound holds up to 32767\n", "no file"},
        {"8 channels", false, 0, 0, k25, true, 8, 8000, kWritten, "",
         "audio 8 x 8000 Hz, 2048 samples"},
        {"9 channels", false, 0, 0, k25, true, 9, 8000, kWritten, "",
         "audio 9 x 8000 Hz, 2048 samples"},
        {"64 channels", false, 0, 0, k25, true, 64, 8000, kWritten, "",
         "audio 64 x 8000 Hz, 2048 samples"},
        {"2000000 channels", false, 0, 0, k25, true, 2000000, 8000, kRefused,
         "2000000 sound channels cannot be written: QuickTime sound holds up to 32767\n",
         "no file"},
        {"INT_MAX channels", false, 0, 0, k25, true, INT_MAX, 8000, kRefused,
         "2147483647 sound channels cannot be written: QuickTime sound holds up to 32767\n",
         "no file"},
    });
}

// A rate of 0 frames a second means the default (25 units of 600); a rate
// that times no picture leaves the video out, and a movie left with no
// stream is refused before the file exists.
TEST(HostileMuxerParameters, TimeBases) {
    RunCases({
        {"rate 0/0", true, 32, 24, {0, 0}, false, 0, 0, kWritten, "",
         "video 32x24, 2 pictures over 50 of 1/600"},
        {"rate 0/1", true, 32, 24, {0, 1}, false, 0, 0, kWritten, "",
         "video 32x24, 2 pictures over 50 of 1/600"},
        {"rate 25/0", true, 32, 24, {25, 0}, false, 0, 0, kRefused,
         "frame rate 25/0 cannot be written: the movie gets no video\n"
         "the movie would hold no stream: nothing is written\n",
         "no file"},
        {"rate -25/1", true, 32, 24, {-25, 1}, false, 0, 0, kRefused,
         "frame rate -25/1 cannot be written: the movie gets no video\n"
         "the movie would hold no stream: nothing is written\n",
         "no file"},
        // One picture every 68 years: longer than a movie's 32-bit duration
        // in 1/600 s can hold.
        {"rate 1/INT_MAX", true, 32, 24, {1, INT_MAX}, false, 0, 0, kRefused,
         "frame rate 1/2147483647 cannot be written: the movie gets no video\n"
         "the movie would hold no stream: nothing is written\n",
         "no file"},
        {"rate INT_MAX/1", true, 32, 24, {INT_MAX, 1}, false, 0, 0, kWritten, "",
         "video 32x24, 2 pictures over 2 of 1/2147483647"},
        {"rate 1/-1", true, 32, 24, {1, -1}, false, 0, 0, kRefused,
         "frame rate 1/-1 cannot be written: the movie gets no video\n"
         "the movie would hold no stream: nothing is written\n",
         "no file"},
        // With sound beside it the movie is written without the video.
        {"rate 25/0 beside sound", true, 32, 24, {25, 0}, true, 1, 8000, kWritten,
         "frame rate 25/0 cannot be written: the movie gets no video\n",
         "audio 1 x 8000 Hz, 2048 samples"},
    });
}

}  // namespace
