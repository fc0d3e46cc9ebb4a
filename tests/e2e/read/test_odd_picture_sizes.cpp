// Pictures of odd width or height: 4:2:0 with chroma planes of ceil(W / 2) x
// ceil(H / 2), as FFmpeg lays them out, through both readers and the qt
// writer. Read pictures are ffmpeg's byte for byte; every QuickTime format
// whose encoder takes odd sizes takes them, and the others say which sizes
// they take.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using testsupport::MakeFixture;

struct ReadCase {
    const char *name;
    const char *fixture;
    const char *ffmpegArgs;
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

const ReadCase kReadCases[] = {
    // 4:2:0 as the decoder gives it: a chroma column and row of its own.
    {"ffv1_17x9", "odd-ffv1-17x9.mkv",
     "-f lavfi -i testsrc=size=17x9:rate=10:d=1 -pix_fmt yuv420p -c:v ffv1"},
    {"mpeg4_33x17", "odd-mpeg4-33x17.mov",
     "-f lavfi -i testsrc=size=33x17:rate=10:d=1 -pix_fmt yuv420p -c:v mpeg4 -q:v 3"},
    // H.264 of an odd size is 4:4:4; its 4:2:0 is ffmpeg's conversion.
    {"h264_444_321x241", "odd-h264-321x241.mov",
     "-f lavfi -i testsrc=size=321x241:rate=10:d=0.5 -c:v libx264 -pix_fmt yuv444p"},
};

class OddSizeRead : public testing::TestWithParam<std::tuple<ReadCase, const char *>> {};

TEST_P(OddSizeRead, Y4mIsFfmpegsByteForByte) {
    const ReadCase &c = std::get<0>(GetParam());
    const std::string reader = std::get<1>(GetParam());
    const std::string in = MakeFixture(c.fixture, c.ffmpegArgs);
    scratch::Folder dir(std::string("odd-read-") + c.name + "-" + reader);
    const std::string ours = dir.File("ours.y4m");
    const auto result = hostrun::Convert("--quiet --input-format " + reader, in, ours);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::vector<uint8_t> reference =
        ffref::FfmpegOutput(in, "-pix_fmt yuv420p -f yuv4mpegpipe");
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(testsupport::ReadFile(ours) == reference) << "the y4m differs from ffmpeg's";
}

INSTANTIATE_TEST_SUITE_P(Sources, OddSizeRead,
                         testing::Combine(testing::ValuesIn(kReadCases),
                                          testing::Values("qt", "host")),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param);
                         });

// A source of pictures in raw 4:2:0 (which the host reads without loss), of
// an odd size or the even size around it, with the same pattern.
std::string Source(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MakeFixture("odd-source-" + size + ".y4m",
                       "-f lavfi -i testsrc2=size=322x242:rate=10 -vf scale=" +
                           std::to_string(width) + ":" + std::to_string(height) +
                           " -frames:v 5 -pix_fmt yuv420p");
}

struct WriteCase {
    const char *vcodec;
    const char *tag;  // as ffprobe shows it
};

// Mean absolute difference, per sample, between the RGB pictures a movie
// decodes to (its pictures stored as RGB: decoding copies them) and its I420
// source converted by BT.601 (video range, each chroma sample for its 2x2
// block), over the whole pictures and over their last column and row.
// libswscale's own 4:2:0 to RGB is not exact at odd sizes, so the reference
// is worked out here.
struct RgbError {
    double whole = 0, edges = 0;
};

RgbError RgbErrorAgainstSource(const std::string &movie, const std::string &source, int w, int h) {
    const std::vector<uint8_t> rgb = ffref::FfmpegOutput(movie, "-f rawvideo -pix_fmt rgb24");
    const std::vector<uint8_t> i420 = ffref::FfmpegOutput(source, "-f rawvideo");
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t pictureBytes = size_t(w * h + 2 * cw * ch);
    const size_t pictures = i420.size() / pictureBytes;
    EXPECT_EQ(rgb.size(), pictures * size_t(w * h * 3));
    if (pictures == 0 || rgb.size() != pictures * size_t(w * h * 3)) return {1e9, 1e9};
    auto clip = [](double v) { return v < 0 ? 0.0 : v > 255 ? 255.0 : double(long(v + 0.5)); };
    double whole = 0, edges = 0;
    size_t edgeSamples = 0;
    for (size_t p = 0; p < pictures; ++p) {
        const uint8_t *y = i420.data() + p * pictureBytes, *u = y + w * h, *v = u + cw * ch;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const double l = 1.164 * (y[r * w + c] - 16);
                const double cb = u[(r / 2) * cw + c / 2] - 128, cr = v[(r / 2) * cw + c / 2] - 128;
                const double want[3] = {clip(l + 1.596 * cr), clip(l - 0.392 * cb - 0.813 * cr),
                                        clip(l + 2.017 * cb)};
                const uint8_t *got = rgb.data() + ((p * h + r) * w + c) * 3;
                double e = 0;
                for (int k = 0; k < 3; ++k) e += std::abs(got[k] - want[k]);
                whole += e;
                if (r == h - 1 || c == w - 1) {
                    edges += e;
                    edgeSamples += 3;
                }
            }
    }
    return {whole / double(pictures * w * h * 3), edges / double(edgeSamples)};
}

void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.vcodec; }

class OddSizeWrite : public testing::TestWithParam<WriteCase> {};

// Odd pictures are stored at their size and coded as well as the even
// pictures one pixel larger: a misplaced chroma plane or a wrong last
// column would cost its plane many dB.
TEST_P(OddSizeWrite, IsStoredAtItsSizeAndCodedAsWellAsAnEvenOne) {
    const WriteCase &c = GetParam();
    scratch::Folder dir(std::string("odd-write-") + c.vcodec);
    ffref::PlanePsnr quality[2];
    const int sizes[2][2] = {{321, 241}, {322, 242}};
    for (int i = 0; i < 2; ++i) {
        const int w = sizes[i][0], h = sizes[i][1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string in = Source(w, h);
        const std::string out = dir.File(std::to_string(w) + ".mov");
        const auto result = hostrun::Convert(std::string("--quiet --vcodec ") + c.vcodec, in, out);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        const auto streams = ffref::ProbeStreams(out);
        const auto *v = ffref::FindStream(streams, "video");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->codecTag, c.tag);
        EXPECT_EQ(v->width, w);
        EXPECT_EQ(v->height, h);
        EXPECT_EQ(v->frames, 5);
        if (std::string(c.vcodec) == "raw") {
            // RGB keeps the source to the rounding of its conversion.
            const RgbError error = RgbErrorAgainstSource(out, in, w, h);
            EXPECT_LE(error.whole, 2.5);
            EXPECT_LE(error.edges, 2.5);
        } else {
            quality[i] = ffref::PsnrOfPlanes(out, in);
        }
    }
    EXPECT_GE(quality[0].y, quality[1].y - 1.0);
    EXPECT_GE(quality[0].u, quality[1].u - 1.0);
    EXPECT_GE(quality[0].v, quality[1].v - 1.0);
}

INSTANTIATE_TEST_SUITE_P(OddSizesTaken, OddSizeWrite,
                         testing::Values(WriteCase{"raw", "raw "}, WriteCase{"jpeg", "jpeg"},
                                         WriteCase{"mjpa", "mjpa"}, WriteCase{"mjpb", "mjpb"},
                                         WriteCase{"svq1", "SVQ1"}, WriteCase{"mp4v", "mp4v"}),
                         [](const auto &info) { return std::string(info.param.vcodec); });

// 'y420' keeps every sample: the odd picture read back through qt is the
// source, chroma of the last column and row included. (ffmpeg has no
// decoder for it.)
TEST(OddSizeWriteY420, ReadsBackAsTheSource) {
    scratch::Folder dir("odd-write-y420");
    for (const int size : {17, 321}) {
        const int w = size, h = size == 17 ? 9 : 241;
        SCOPED_TRACE(w);
        const std::string in = Source(w, h);
        const std::string movie = dir.File(std::to_string(w) + ".mov");
        const std::string back = dir.File(std::to_string(w) + ".y4m");
        auto result = hostrun::Convert("--quiet --vcodec y420", in, movie);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        result = hostrun::Convert("--quiet", movie, back);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_TRUE(ffref::FfmpegOutput(back, "-f rawvideo") == ffref::FfmpegOutput(in, "-f rawvideo"));
    }
}

struct RefusalCase {
    const char *vcodec;
    const char *line;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.vcodec; }

class OddSizeRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(OddSizeRefused, WithALineNamingTheSizesTaken) {
    const RefusalCase &c = GetParam();
    scratch::Folder dir(std::string("odd-refused-") + c.vcodec);
    const std::string out = dir.File("out.mov");
    const auto result = hostrun::Convert(std::string("--quiet --vcodec ") + c.vcodec,
                                         Source(17, 9), out);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    EXPECT_FALSE(movies::FileExists(out));
}

INSTANTIATE_TEST_SUITE_P(
    OddSizesNotTaken, OddSizeRefused,
    testing::Values(
        RefusalCase{"h261", "h261 takes 176x144 or 352x288, not 17x9"},
        RefusalCase{"h263", "h263 takes 128x96, 176x144, 352x288, 704x576 or 1408x1152, not 17x9"},
        RefusalCase{"cinepak", "cinepak takes widths and heights that are multiples of 4, not 17x9"}),
    [](const auto &info) { return std::string(info.param.vcodec); });

}  // namespace
