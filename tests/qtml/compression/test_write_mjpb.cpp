// 'mjpb' through the Standard Compression component: at every size, odd
// ones included, ffmpeg's mjpegb decoder gives exactly the pictures its
// mjpeg decoder gives for 'jpeg' at the same quality.
#include "tests/qtml/support/write_support.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Writes the same generated frames into two movies, one 'mjpb' and one 'jpeg', has ffmpeg decode
// both to raw 4:2:0 and requires identical bytes. WriteAndDecode does the whole trip for one
// codec, and the frame number seeds Picture, so both movies get the same input. Each movie has to
// be finished before ffmpeg probes and decodes it.
struct SizeCase {
    int width, height;
};
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.width << "x" << c.height; }

// A '2vuy' picture (Cb Y Cr Y ..., a row of odd width ending in Cb Y) with
// detail everywhere, different for every `seed`.
std::vector<uint8_t> Picture(int width, int height, int seed) {
    std::vector<uint8_t> pixels(size_t(width) * height * 2);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t row = i / (2 * size_t(width));
        // Values stay within 16 to 235. At width 7 and seed 0, byte 14 starts row 1 and becomes 16
        // + (98 + 0 + 13) % 220 = 127.
        pixels[i] = uint8_t(16 + (i * 7 + size_t(seed) * 31 + row * 13) % 220);
    }
    return pixels;
}

std::vector<uint8_t> WriteAndDecode(OSType type, const SizeCase &c, const std::string &name,
                                    int frames) {
    const std::string path = wtest::OutputPath(name);
    wtest::NewMovie movie;
    EXPECT_EQ(wtest::CreateMovie(path, movie), noErr);
    wtest::VideoTrack video;
    EXPECT_EQ(video.Begin(movie.movie, type, c.width, c.height, 600, 24), noErr);
    SCSpatialSettings spatial = {};
    SCGetInfo(video.compressor, scSpatialSettingsType, &spatial);
    // Confirms that the compressor took the requested codec; otherwise the two movies could agree
    // without testing 'mjpb'.
    EXPECT_EQ(spatial.codecType, type);
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(video.Write(Picture(c.width, c.height, i).data()), noErr);
    EXPECT_EQ(video.End(), noErr);
    EXPECT_EQ(wtest::FinishMovie(movie), noErr);
    auto stream = ffref::Probe(path, "v:0");
    EXPECT_EQ(stream["width"], std::to_string(c.width));
    EXPECT_EQ(stream["height"], std::to_string(c.height));
    return ffref::Decode(path, "v:0", "rawvideo -pix_fmt yuv420p");
}

class WriteMotionJpegB : public testing::TestWithParam<SizeCase> {
protected:
    // As a fixture member it is built before each test body and destroyed after it, so QuickTime
    // stays started throughout.
    wtest::QuickTimeStarted started_;
};

TEST_P(WriteMotionJpegB, PicturesAreThoseOfJpeg) {
    const SizeCase &c = GetParam();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    constexpr int kFrames = 3;
    const auto formatB = WriteAndDecode(kMotionJPEGBCodecType, c, "mjpb-" + size + ".mov", kFrames);
    const auto jpeg = WriteAndDecode(kJPEGCodecType, c, "mjpb-jpeg-" + size + ".mov", kFrames);
    const size_t pictureBytes =
        size_t(c.width) * c.height + 2 * size_t((c.width + 1) / 2) * ((c.height + 1) / 2);
    // Guards the comparison below, which two empty or equally cut-off decodes would pass. At 33x17
    // a picture is 561 + 2 * 17 * 9 = 867 bytes, so three make 2601.
    EXPECT_EQ(formatB.size(), kFrames * pictureBytes);
    EXPECT_TRUE(formatB == jpeg);
}

// 7x5 is smaller than a single macroblock, and only 720x486 has even sides.
INSTANTIATE_TEST_SUITE_P(Sizes, WriteMotionJpegB,
                         testing::Values(SizeCase{33, 17},
                                         SizeCase{7, 5},
                                         SizeCase{720, 486},
                                         SizeCase{1921, 1081}),
                         [](const auto &info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
