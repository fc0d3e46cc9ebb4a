// '2vuy' pictures split into planar 4:2:0 for the JPEG and MPEG encoders give
// what libswscale's unscaled conversion gives (and, for JPEG, its values
// stretched to the full range), whatever the size and however the
// rows are split into bands.
#include "platform/qtml/compression/standard_compression_convert.h"
#include "platform/qtml/compression/standard_compression_range.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <ostream>

namespace {

struct Picture2vuy {
    int width, height, rowBytes;
    std::vector<uint8_t> bytes;
};

// Noise; rows are wider than the picture, as pixel maps' rows may be, or
// with `tight` exactly 2 bytes a pixel (half a pair at the end of an odd
// width). With `pairedChroma` each row pair carries the same chroma twice,
// as the module writes them; without, the rows' chroma differ and their
// average shows.
Picture2vuy Noise(int width, int height, unsigned seed, bool pairedChroma, bool tight = false) {
    Picture2vuy p{width, height, tight ? 2 * width : 2 * width + 6, {}};
    p.bytes.resize(size_t(p.rowBytes) * size_t(height));
    std::mt19937 random(seed);
    for (uint8_t &b : p.bytes) b = uint8_t(random());
    if (pairedChroma)
        for (int y = 1; y < height; y += 2)
            for (int x = 0; x < p.rowBytes; x += 2)
                p.bytes[size_t(y * p.rowBytes + x)] = p.bytes[size_t((y - 1) * p.rowBytes + x)];
    return p;
}

AVFrame *NewPlanar(int width, int height, uint8_t fill) {
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], fill,
                    size_t(frame->linesize[plane]) * size_t(plane ? (height + 1) / 2 : height));
    return frame;
}

// libswscale on the picture. Tight rows of an odd width are completed to
// whole pixel pairs the way the scaler needs them: the last pair's Cr is its
// neighbour's (or neutral), its second luma a repeat.
AVFrame *ByTheScaler(const Picture2vuy &p) {
    const bool halfPair = (p.width & 1) && p.rowBytes < 2 * (p.width + 1);
    const int padded = 2 * (p.width + 1);
    std::vector<uint8_t> rows(size_t(padded) * size_t(p.height));
    for (int y = 0; y < p.height; ++y) {
        const uint8_t *in = p.bytes.data() + size_t(y) * size_t(p.rowBytes);
        uint8_t *out = rows.data() + size_t(y) * size_t(padded);
        std::memcpy(out, in, size_t(2 * p.width));
        out[2 * p.width] = p.width >= 3 ? in[2 * p.width - 4] : 128;
        out[2 * p.width + 1] = in[2 * p.width - 1];
    }
    SwsContext *sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", p.width, 0);
    av_opt_set_int(sws, "srch", p.height, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_UYVY422, 0);
    av_opt_set_int(sws, "dstw", p.width, 0);
    av_opt_set_int(sws, "dsth", p.height, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
    EXPECT_GE(sws_init_context(sws, nullptr, nullptr), 0);
    AVFrame *frame = NewPlanar(p.width, p.height, 0);
    const uint8_t *src[4] = {halfPair ? rows.data() : p.bytes.data()};
    const int srcStride[4] = {halfPair ? padded : p.rowBytes};
    EXPECT_EQ(sws_scale(sws, src, srcStride, 0, p.height, frame->data, frame->linesize), p.height);
    sws_freeContext(sws);
    return frame;
}

AVFrame *Converted(const Picture2vuy &p, bool fullRange, int rowsPerBand) {
    AVFrame *frame = NewPlanar(p.width, p.height, 0x5a);
    for (int y = 0; y < p.height; y += rowsPerBand)
        qtml::Convert2vuyRows(p.bytes.data(), p.rowBytes, y, std::min(p.height, y + rowsPerBand),
                              fullRange, frame);
    return frame;
}

// Differences between the two pictures' samples, chroma rows from
// `chromaRows` on left out.
int Differences(const AVFrame *a, const AVFrame *b, int chromaRows) {
    int count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (a->width + 1) / 2 : a->width;
        const int h = plane ? chromaRows : a->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                count += a->data[plane][y * a->linesize[plane] + x] !=
                         b->data[plane][y * b->linesize[plane] + x];
    }
    return count;
}

void Stretch(AVFrame *frame) {
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (frame->width + 1) / 2 : frame->width;
        const int h = plane ? (frame->height + 1) / 2 : frame->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t &v = frame->data[plane][y * frame->linesize[plane] + x];
                v = plane ? qtml::FullRangeChroma(v) : qtml::FullRangeLuma(v);
            }
    }
}

struct Size {
    int width, height;
    bool tight = false;  // rows of 2 bytes a pixel
};

std::string NameOf(const Size &c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.tight ? "_tight" : "");
}

// Cases print by name in test listings.
void PrintTo(const Size &c, std::ostream *os) { *os << NameOf(c); }

// The scaler averages a pair's chroma rounding up in its SIMD code, which
// takes eight chroma samples at a time, but rounding down in the C code that
// finishes other widths: the rows' chroma differ only where both agree.
bool ScalerRoundsUp(int width) { return (width + 1) / 2 % 8 == 0; }

class WritePictureConvert : public ::testing::TestWithParam<Size> {};

TEST_P(WritePictureConvert, VideoRangeMatchesTheScaler) {
    const Size size = GetParam();
    const Picture2vuy p = Noise(size.width, size.height, unsigned(size.width * 7919 + size.height),
                                !ScalerRoundsUp(size.width), size.tight);
    AVFrame *want = ByTheScaler(p);
    AVFrame *got = Converted(p, false, p.height + (p.height & 1));
    // The scaler leaves the chroma of a last lone row unwritten.
    EXPECT_EQ(Differences(got, want, p.height / 2), 0);
    av_frame_free(&got);
    av_frame_free(&want);
}

TEST_P(WritePictureConvert, FullRangeIsTheScalersPictureStretched) {
    const Size size = GetParam();
    const Picture2vuy p = Noise(size.width, size.height, unsigned(size.height * 104729 + 3),
                                !ScalerRoundsUp(size.width), size.tight);
    AVFrame *want = ByTheScaler(p);
    Stretch(want);
    AVFrame *got = Converted(p, true, p.height + (p.height & 1));
    EXPECT_EQ(Differences(got, want, p.height / 2), 0);
    av_frame_free(&got);
    av_frame_free(&want);
}

TEST_P(WritePictureConvert, BandsGiveTheWholePicture) {
    const Size size = GetParam();
    const Picture2vuy p = Noise(size.width, size.height, 77, false, size.tight);
    for (bool fullRange : {false, true}) {
        AVFrame *whole = Converted(p, fullRange, p.height + (p.height & 1));
        for (int rows : {2, 6, 34}) {
            AVFrame *banded = Converted(p, fullRange, rows);
            EXPECT_EQ(Differences(banded, whole, (p.height + 1) / 2), 0)
                << rows << " rows a band, full range " << fullRange;
            av_frame_free(&banded);
        }
        av_frame_free(&whole);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WritePictureConvert,
                         ::testing::Values(Size{1920, 1080}, Size{176, 144}, Size{37, 22},
                                           Size{36, 23}, Size{3, 3}, Size{2, 2}, Size{1, 1},
                                           Size{1, 4}, Size{37, 22, true}, Size{3, 3, true},
                                           Size{1, 4, true}),
                         [](const ::testing::TestParamInfo<Size> &info) { return NameOf(info.param); });

TEST(WritePictureConvertRows, LastLoneRowGivesItsOwnChroma) {
    const Picture2vuy p = Noise(6, 3, 5, false);
    for (bool fullRange : {false, true}) {
        AVFrame *got = Converted(p, fullRange, 4);
        const uint8_t *last = p.bytes.data() + 2 * size_t(p.rowBytes);
        for (int i = 0; i < 3; ++i) {
            const uint8_t cb = last[4 * i], cr = last[4 * i + 2];
            EXPECT_EQ(got->data[1][got->linesize[1] + i], fullRange ? qtml::FullRangeChroma(cb) : cb);
            EXPECT_EQ(got->data[2][got->linesize[2] + i], fullRange ? qtml::FullRangeChroma(cr) : cr);
        }
        av_frame_free(&got);
    }
}

TEST(WritePictureConvertRows, PairsAverageRoundingUp) {
    // 3 pixels: a whole pair, then the lone pixel's pair, whose Cr is its own
    // in rows of whole pairs and its neighbour's in tight rows.
    const uint8_t top[] = {37, 0, 140, 0, 255, 0, 10, 0}, bottom[] = {134, 0, 141, 0, 254, 0, 13, 0};
    for (const bool tight : {false, true}) {
        SCOPED_TRACE(tight ? "tight rows" : "rows of whole pairs");
        Picture2vuy p = Noise(3, 2, 9, false, tight);
        const size_t row = tight ? 6 : sizeof top;
        std::memcpy(p.bytes.data(), top, row);
        std::memcpy(p.bytes.data() + p.rowBytes, bottom, row);
        AVFrame *got = Converted(p, false, 2);
        EXPECT_EQ(got->data[1][0], 86);
        EXPECT_EQ(got->data[2][0], 141);
        EXPECT_EQ(got->data[1][1], 255);
        EXPECT_EQ(got->data[2][1], tight ? 141 : 12);
        av_frame_free(&got);
    }
}

}  // namespace
