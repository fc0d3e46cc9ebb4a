// Sorenson Video 3 movies written through mediahost: ffmpeg decodes every
// picture without an error, GStreamer's qtdemux and avdec_svq3 decode the
// same pictures, key pictures come at the interval, the pictures are close
// to the source, and the module reads them back as ffmpeg decodes them.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

struct Case {
    const char *name;
    const char *fixture;
    const char *source;  // lavfi graph, 25 pictures a second
    double seconds;
    const char *options;  // for mediahost convert
    int width, height;
    int keyInterval;
    double floor;  // PSNR against the source, average of the planes, dB
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::string Fixture(const Case &c) {
    return MakeFixture(c.fixture, std::string("-f lavfi -i \"") + c.source + "\" -t " +
                                      std::to_string(c.seconds) + " -pix_fmt yuv420p");
}

// Average PSNR of the movie's pictures, as 4:2:0 video range, against the
// source (ffmpeg's psnr filter).
double PsnrAgainst(const std::string &movie, const std::string &source) {
    std::string log;
    testsupport::Run("ffmpeg -nostdin -hide_banner -i " + ShellQuote(movie) + " -i " +
                         ShellQuote(source) +
                         " -lavfi '[0:v]format=yuv420p[a];[a][1:v]psnr' -f null - 2>&1",
                     &log);
    const auto at = log.find("average:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no PSNR from ffmpeg:\n" << log;
        return 0;
    }
    return std::atof(log.c_str() + at + 8);
}

// Pictures as the decoders give them out (full range), each plane's rows
// packed together.
std::vector<uint8_t> FfmpegPictures(const std::string &movie) {
    return ffref::FfmpegOutput(movie, "-f rawvideo -pix_fmt yuvj420p");
}

// GStreamer's pictures: its I420 rows are padded to 4 bytes, taken off here.
std::vector<uint8_t> GstreamerPictures(const std::string &movie, const std::string &raw, int width,
                                       int height, int *status) {
    *status = testsupport::Run("gst-launch-1.0 -q filesrc location=" + ShellQuote(movie) +
                               " ! qtdemux ! avdec_svq3 ! filesink location=" + ShellQuote(raw) +
                               " 2>&1");
    const std::vector<uint8_t> padded = testsupport::ReadFile(raw);
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const int widths[3] = {width, cw, cw}, heights[3] = {height, ch, ch};
    size_t paddedPicture = 0;
    for (int p = 0; p < 3; ++p) paddedPicture += size_t((widths[p] + 3) / 4 * 4) * heights[p];
    std::vector<uint8_t> pictures;
    for (size_t at = 0; at + paddedPicture <= padded.size();) {
        for (int p = 0; p < 3; ++p) {
            const size_t stride = size_t((widths[p] + 3) / 4 * 4);
            for (int y = 0; y < heights[p]; ++y, at += stride)
                pictures.insert(pictures.end(), padded.begin() + long(at),
                                padded.begin() + long(at + size_t(widths[p])));
        }
    }
    return pictures;
}

class WriteSorenson3 : public testing::TestWithParam<Case> {};

TEST_P(WriteSorenson3, FfmpegAndGstreamerDecodeTheSamePicturesAndTheModuleReadsThem) {
    const Case &c = GetParam();
    const std::string in = Fixture(c);
    scratch::Folder dir(std::string("svq3-") + c.name);
    const std::string out = dir.File("out.mov");
    const auto written = hostrun::Convert(std::string("--quiet --vcodec svq3 ") + c.options, in, out);
    ASSERT_EQ(written.status, 0) << written.out << written.err;

    const auto streams = ffref::ProbeStreams(out);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecName, "svq3");
    EXPECT_EQ(streams[0].codecTag, "SVQ3");
    EXPECT_EQ(streams[0].width, c.width);
    EXPECT_EQ(streams[0].height, c.height);
    const int pictures = int(c.seconds * 25 + 0.5);
    EXPECT_EQ(streams[0].frames, pictures);

    // Every picture decodes, with -xerror, none dropped.
    std::string errors;
    EXPECT_EQ(testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(out) +
                                   " -f null - 2>&1",
                               &errors),
              0);
    EXPECT_EQ(errors, "");
    const std::vector<uint8_t> decoded = FfmpegPictures(out);
    const size_t pictureBytes =
        size_t(c.width) * c.height + 2 * size_t((c.width + 1) / 2) * size_t((c.height + 1) / 2);
    EXPECT_EQ(decoded.size(), pictureBytes * size_t(pictures));

    const auto packets = ffref::ProbePackets(out, "v:0");
    ASSERT_EQ(packets.size(), size_t(pictures));
    for (int i = 0; i < pictures; ++i)
        EXPECT_EQ(packets[size_t(i)].key, i % c.keyInterval == 0) << "picture " << i;

    int gstStatus = -1;
    const std::vector<uint8_t> gst = GstreamerPictures(out, dir.File("gst.yuv"), c.width, c.height,
                                                       &gstStatus);
    EXPECT_EQ(gstStatus, 0);
    EXPECT_EQ(gst.size(), decoded.size());
    EXPECT_TRUE(gst == decoded) << "GStreamer's pictures differ from ffmpeg's";

    EXPECT_GE(PsnrAgainst(out, in), c.floor);

    const std::string back = dir.File("back.y4m");
    const auto read = hostrun::Convert("--quiet", out, back);
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    const std::vector<uint8_t> limited = ffref::DecodeVideo(out);
    EXPECT_FALSE(limited.empty());
    EXPECT_TRUE(ffref::DecodeVideo(back) == limited) << "the module reads other pictures";
}

INSTANTIATE_TEST_SUITE_P(
    Movies, WriteSorenson3,
    // Floors just under the measured average PSNR: 38.8, 37.2 and 43.3 dB.
    testing::Values(
        // Key pictures one a second by default.
        Case{"pattern_160x120", "svq3-e2e-pattern-160x120.y4m", "testsrc2=size=160x120:rate=25", 2,
             "", 160, 120, 25, 38.5},
        Case{"zoom_176x144_every_10", "svq3-e2e-zoom-176x144.y4m", "mandelbrot=size=176x144:rate=25",
             1.6, "-g 10", 176, 144, 10, 36.9},
        // No whole macroblocks, rows of GStreamer's padded to 4 bytes.
        Case{"pattern_162x98_high", "svq3-e2e-pattern-162x98.y4m", "testsrc2=size=162x98:rate=25", 1,
             "--quality high", 162, 98, 25, 43}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WriteSorenson3Refused, APictureTooLargeForTheHeaderNamesTheRule) {
    const std::string in = MakeFixture("svq3-e2e-4096x16.y4m",
                                       "-f lavfi -i testsrc2=size=4096x16:rate=25 -frames:v 1 "
                                       "-pix_fmt yuv420p");
    scratch::Folder dir("svq3-refused");
    const auto result = hostrun::Convert("--quiet --vcodec svq3", in, dir.File("out.mov"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("svq3 takes pictures of up to 4095 pixels a side, not 4096x16"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

}  // namespace
