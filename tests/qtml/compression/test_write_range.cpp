// The stretch of video-range samples to JPEG's full range gives what
// libswscale's own range conversion gives, for every sample value.
#include "platform/qtml/compression/standard_compression_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// 32x16 pixels: every value once in the luma plane and once in each chroma plane.
AVFrame *EveryValue() {
    AVFrame *frame = av_frame_alloc();
    // av_frame_get_buffer lays out the planes from format, width and height, so all three are set
    // before it. The line size it picks may exceed the width, so samples are addressed through
    // linesize.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 32;
    frame->height = 16;
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    // Row y holds the sixteen values from y * 16 on, each in two neighbouring columns: row 14,
    // column 22 gives 224 + 11 = 235.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(y * 16 + x / 2);
    // The chroma planes share the values between them, even ones in plane 1 and odd ones in plane
    // 2: row 7, column 8 is 240 in the first and 241 in the second.
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(y * 32 + x * 2 + plane - 1);
    return frame;
}

// A planar 4:2:0 picture stretched in place.
void ExpandToFullRange(AVFrame *frame) {
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma has half the luma size each way, rounded up so that an odd last column or row is
        // covered too.
        const int w = plane ? (frame->width + 1) / 2 : frame->width;
        const int h = plane ? (frame->height + 1) / 2 : frame->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t &v = frame->data[plane][y * frame->linesize[plane] + x];
                v = plane ? qtml::FullRangeChroma(v) : qtml::FullRangeLuma(v);
            }
    }
}

// (value - offset) * 255 / span + centre, rounded to nearest, clamped.
int Rounded(int value, int offset, int span, int centre) {
    const double exact = double(value - offset) * 255.0 / span;
    // The cast truncates towards zero, so the half is added away from zero on either side. Chroma
    // 240 gives 127.5, rounds to 128, becomes 256 with the centre and is clamped to 255; luma 0
    // rounds to -19 and is clamped to 0.
    const int rounded = int(exact < 0 ? exact - 0.5 : exact + 0.5) + centre;
    return std::min(255, std::max(0, rounded));
}

TEST(WriteRange, FixedPointIsTheRoundedStretchForEveryValue) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(qtml::FullRangeLuma(v), Rounded(v, 16, 219, 0)) << "luma " << v;
        EXPECT_EQ(qtml::FullRangeChroma(v), Rounded(v, 128, 224, 128)) << "chroma " << v;
    }
}

TEST(WriteRange, MatchesTheScalersRangeConversion) {
    AVFrame *source = EveryValue();
    AVFrame *expected = av_frame_alloc();
    expected->format = AV_PIX_FMT_YUV420P;
    expected->width = source->width;
    expected->height = source->height;
    ASSERT_EQ(av_frame_get_buffer(expected, 0), 0);
    // Size and format are equal on both sides, which leaves the range, limited to full, as the
    // only difference. The options must be set before sws_init_context reads them.
    SwsContext *sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", 32, 0);
    av_opt_set_int(sws, "srch", 16, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "dstw", 32, 0);
    av_opt_set_int(sws, "dsth", 16, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "src_range", 0, 0);
    av_opt_set_int(sws, "dst_range", 1, 0);
    av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
    ASSERT_GE(sws_init_context(sws, nullptr, nullptr), 0);
    ASSERT_GE(sws_scale(sws, source->data, source->linesize, 0, 16, expected->data,
                        expected->linesize),
              0);

    // This overwrites the samples, so it has to come after sws_scale has read them.
    ExpandToFullRange(source);
    int worst = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? 16 : 32, h = plane ? 8 : 16;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int got = source->data[plane][y * source->linesize[plane] + x];
                const int want = expected->data[plane][y * expected->linesize[plane] + x];
                worst = std::max(worst, std::abs(got - want));
            }
    }
    // One step of difference from the scaler's arithmetic is accepted here; the test above demands
    // exact equality with the rounded formula.
    EXPECT_LE(worst, 1);
    // The ends of the ranges land exactly on the ends of the full range.
    AVFrame *ends = EveryValue();
    ExpandToFullRange(ends);
    EXPECT_EQ(ends->data[0][1 * ends->linesize[0] + 0], 0);     // luma 16
    EXPECT_EQ(ends->data[0][14 * ends->linesize[0] + 22], 255);  // luma 235
    EXPECT_EQ(ends->data[1][4 * ends->linesize[1] + 0], 128);    // chroma 128
    EXPECT_EQ(ends->data[1][7 * ends->linesize[1] + 8], 255);    // chroma 240
    sws_freeContext(sws);
    av_frame_free(&ends);
    av_frame_free(&expected);
    av_frame_free(&source);
}

}  // namespace
