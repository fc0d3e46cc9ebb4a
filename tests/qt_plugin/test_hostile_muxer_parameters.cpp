// The output format "qt" given stream parameters no movie can have: picture
// sizes of zero, odd, negative and huge; sample rates of zero and huge;
// zero, many and negative channels; time bases with zeros. Each must be
// refused by the header with a printed reason, or be written into a movie
// that the system FFmpeg opens; none may crash or overflow.
#include "tests/qt_plugin/module_setup.h"
#include "qt_plugin/codec_ids.h"
#include "tests/common/running/test_support.h"
#include "tests/common/through_host/write_through.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct ParameterCase {
    const char *label;
    bool video;
    int width, height;
    AVRational rate;
    bool audio;
    int channels, sampleRate;
};

// What a case did: refused with a message, or written into a readable movie.
std::string Fault(const ParameterCase &c, const writethrough::WriteOutcome &w,
                  const std::string &printed, const std::string &path) {
    if (w.header != 0)
        return printed.find_first_not_of(" \n") == std::string::npos
                   ? "refused without a message"
                   : "";
    if (w.trailer != 0) return "trailer " + std::to_string(w.trailer);
    if (c.audio && w.audioFrameSize <= 0 && c.channels > 0)
        return "audio frame_size " + std::to_string(w.audioFrameSize) + " after the header";
    std::string probe;
    if (testsupport::Run("ffprobe -v error " + testsupport::ShellQuote(path) + " 2>&1", &probe) != 0)
        return "written, but ffprobe cannot open it: " + probe;
    return "";
}

void RunCases(const std::vector<ParameterCase> &cases) {
    qtplugin_test::RegisterModuleOnce();
    AVOutputFormat *qt = av_find_output_format("qt");
    ASSERT_NE(qt, nullptr);
    for (const ParameterCase &c : cases) {
        writethrough::WriteSpec wanted;
        // One file per test: the suites' tests run in parallel.
        wanted.path = testsupport::FixturePath(
            std::string("z_parameters_") +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".mov");
        unlink(wanted.path.c_str());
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
        const std::string fault = Fault(c, w, printed, wanted.path);
        EXPECT_EQ(fault, "") << c.label << " (header " << w.header << ", printed \"" << printed
                             << "\")";
        printf("[ outcome  ] %-28s header %2d  %s\n", c.label, w.header,
               printed.substr(0, printed.find('\n')).c_str());
        unlink(wanted.path.c_str());
    }
}

const AVRational k25{25, 1};

TEST(HostileMuxerParameters, PictureSizes) {
    RunCases({
        {"0 x 0", true, 0, 0, k25, false, 0, 0},
        {"0 x 24", true, 0, 24, k25, false, 0, 0},
        {"32 x 0", true, 32, 0, k25, false, 0, 0},
        {"1 x 1", true, 1, 1, k25, false, 0, 0},
        {"33 x 17 (odd)", true, 33, 17, k25, false, 0, 0},
        {"-32 x 24", true, -32, 24, k25, false, 0, 0},
        {"32 x -24", true, 32, -24, k25, false, 0, 0},
        {"65536 x 65536", true, 65536, 65536, k25, false, 0, 0},
        {"100000 x 2", true, 100000, 2, k25, false, 0, 0},
        {"INT_MAX x INT_MAX", true, INT_MAX, INT_MAX, k25, false, 0, 0},
    });
}

TEST(HostileMuxerParameters, SampleRates) {
    RunCases({
        {"0 Hz", false, 0, 0, k25, true, 2, 0},
        {"1 Hz", false, 0, 0, k25, true, 2, 1},
        {"-44100 Hz", false, 0, 0, k25, true, 2, -44100},
        {"65536 Hz", false, 0, 0, k25, true, 2, 65536},
        {"1000000000 Hz", false, 0, 0, k25, true, 2, 1000000000},
        {"INT_MAX Hz", false, 0, 0, k25, true, 2, INT_MAX},
    });
}

TEST(HostileMuxerParameters, Channels) {
    RunCases({
        {"0 channels", false, 0, 0, k25, true, 0, 8000},
        {"-2 channels", false, 0, 0, k25, true, -2, 8000},
        {"8 channels", false, 0, 0, k25, true, 8, 8000},
        {"9 channels", false, 0, 0, k25, true, 9, 8000},
        {"64 channels", false, 0, 0, k25, true, 64, 8000},
        {"2000000 channels", false, 0, 0, k25, true, 2000000, 8000},
        {"INT_MAX channels", false, 0, 0, k25, true, INT_MAX, 8000},
    });
}

TEST(HostileMuxerParameters, TimeBases) {
    RunCases({
        {"rate 0/0", true, 32, 24, {0, 0}, false, 0, 0},
        {"rate 0/1", true, 32, 24, {0, 1}, false, 0, 0},
        {"rate 25/0", true, 32, 24, {25, 0}, false, 0, 0},
        {"rate -25/1", true, 32, 24, {-25, 1}, false, 0, 0},
        {"rate 1/INT_MAX", true, 32, 24, {1, INT_MAX}, false, 0, 0},
        {"rate INT_MAX/1", true, 32, 24, {INT_MAX, 1}, false, 0, 0},
        {"rate 1/-1", true, 32, 24, {1, -1}, false, 0, 0},
    });
}

}  // namespace
