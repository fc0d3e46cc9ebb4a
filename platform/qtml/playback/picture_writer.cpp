#include "platform/qtml/playback/picture_writer.h"

#include "platform/input_mending/video_range.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qtml {

void CopyI420To2vuy(const uint8_t *y, int yStride, const uint8_t *u, int uStride,
                    const uint8_t *v, int vStride, uint8_t *out, int32_t rowBytes,
                    int32_t width, int32_t height) {
    const int32_t pairs = width / 2;
    const bool wholePair = rowBytes >= 4 * (pairs + 1);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *ys = y + ptrdiff_t(row) * yStride;
        const uint8_t *us = u + ptrdiff_t(row / 2) * uStride;
        const uint8_t *vs = v + ptrdiff_t(row / 2) * vStride;
        uint8_t *d = out + ptrdiff_t(row) * rowBytes;
        int32_t k = 0;
#ifdef __SSE2__
        // 16 pixels at a time: Cb and Cr interleaved, then interleaved with
        // luma, give Cb Y0 Cr Y1 for each pair.
        for (; k + 8 <= pairs; k += 8) {
            const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(us + k));
            const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(vs + k));
            const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ys + 2 * k));
            const __m128i chroma = _mm_unpacklo_epi8(cb, cr);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * k), _mm_unpacklo_epi8(chroma, luma));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * k + 16), _mm_unpackhi_epi8(chroma, luma));
        }
#endif
        for (; k < pairs; ++k) {
            d[4 * k] = us[k];
            d[4 * k + 1] = ys[2 * k];
            d[4 * k + 2] = vs[k];
            d[4 * k + 3] = ys[2 * k + 1];
        }
        if (width & 1) {
            // A last lone pixel keeps its Cb and luma, and in rows that hold
            // the whole pair its Cr too, its luma repeated beyond the edge.
            d[4 * pairs] = us[pairs];
            d[4 * pairs + 1] = ys[2 * pairs];
            if (wholePair) {
                d[4 * pairs + 2] = vs[pairs];
                d[4 * pairs + 3] = ys[2 * pairs];
            }
        }
    }
}

namespace {

bool EnsureFrame(AVFrame *&frame, int width, int height) {
    if (frame && frame->width == width && frame->height == height) return true;
    av_frame_free(&frame);
    frame = av_frame_alloc();
    if (!frame) return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->color_range = AVCOL_RANGE_MPEG;
    return av_frame_get_buffer(frame, 0) >= 0;
}

}  // namespace

PictureWriter::~PictureWriter() {
    sws_freeContext(sws_);
    sws_freeContext(toPlanar_);
    av_frame_free(&planar_);
    av_frame_free(&turned_);
}

const AVFrame *PictureWriter::AsVideoRange420(const AVFrame &frame) {
    if (avinput::IsVideoRange420(frame)) return &frame;
    // As the host's own reader converts them, and as ffmpeg does for 4:2:0
    // output, so that every reader gives the same picture.
    if (!EnsureFrame(planar_, frame.width, frame.height)) return nullptr;
    toPlanar_ = sws_getCachedContext(toPlanar_, frame.width, frame.height,
                                     avinput::ScalerSourceFormat(frame), frame.width, frame.height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!toPlanar_) return nullptr;
    avinput::SetVideoRangeOutput(toPlanar_, frame);
    sws_scale(toPlanar_, frame.data, frame.linesize, 0, frame.height, planar_->data, planar_->linesize);
    return planar_;
}

const AVFrame *PictureWriter::Upright(const AVFrame &frame) {
    if (orientation_ == avinput::Orientation::Upright) return &frame;
    const AVFrame *source = AsVideoRange420(frame);
    if (!source) return nullptr;
    const bool sideways = avinput::Sideways(orientation_);
    const int w = source->width, h = source->height;
    if (!EnsureFrame(turned_, sideways ? h : w, sideways ? w : h)) return nullptr;
    avinput::OrientPlane(source->data[0], source->linesize[0], w, h, turned_->data[0], turned_->linesize[0], orientation_);
    for (int p = 1; p < 3; ++p)
        avinput::OrientPlane(source->data[p], source->linesize[p], (w + 1) / 2, (h + 1) / 2, turned_->data[p],
                  turned_->linesize[p], orientation_);
    return turned_;
}

bool PictureWriter::Convert(const AVFrame &frame, uint8_t *pixels, int32_t rowBytes, int32_t width,
                            int32_t height) {
    if (frame.width == width && frame.height == height) {
        // The world's size: 4:2:0 samples as they are, each chroma row in
        // both rows of its pair.
        const AVFrame *planar = AsVideoRange420(frame);
        if (!planar) return false;
        CopyI420To2vuy(planar->data[0], planar->linesize[0], planar->data[1], planar->linesize[1],
                       planar->data[2], planar->linesize[2], pixels, rowBytes, width, height);
        return true;
    }
    sws_ = sws_getCachedContext(sws_, frame.width, frame.height, avinput::ScalerSourceFormat(frame),
                                width, height, AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr,
                                nullptr);
    if (!sws_) return false;
    avinput::SetVideoRangeOutput(sws_, frame);
    uint8_t *dst[4] = {pixels, nullptr, nullptr, nullptr};
    int dstStride[4] = {rowBytes, 0, 0, 0};
    return sws_scale(sws_, frame.data, frame.linesize, 0, frame.height, dst, dstStride) > 0;
}

bool PictureWriter::Write(const AVFrame &frame, uint8_t *pixels, int32_t rowBytes, int32_t width,
                          int32_t height) {
    const AVFrame *upright = Upright(frame);
    return upright && Convert(*upright, pixels, rowBytes, width, height);
}

}  // namespace qtml
