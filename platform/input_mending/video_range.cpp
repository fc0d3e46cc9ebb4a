/*
 * Works out which range a frame's samples have and passes it to libswscale in two ways.
 * ScalerSourceFormat gives the format to create the scaler with, and SetVideoRangeOutput then sets
 * the ranges on that scaler. Both depend on the frame, so a scaler kept for later frames fits only
 * those of the same format and range.
 */
#include "platform/input_mending/video_range.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace avinput {
namespace {

bool IsGrey(int format) {
    switch (format) {
    case AV_PIX_FMT_GRAY8:
    case AV_PIX_FMT_YA8:
    case AV_PIX_FMT_GRAY9LE: case AV_PIX_FMT_GRAY9BE:
    case AV_PIX_FMT_GRAY10LE: case AV_PIX_FMT_GRAY10BE:
    case AV_PIX_FMT_GRAY12LE: case AV_PIX_FMT_GRAY12BE:
    case AV_PIX_FMT_GRAY14LE: case AV_PIX_FMT_GRAY14BE:
    case AV_PIX_FMT_GRAY16LE: case AV_PIX_FMT_GRAY16BE:
    case AV_PIX_FMT_YA16LE: case AV_PIX_FMT_YA16BE: return true;
    default: return false;
    }
}

}  // namespace

bool IsFullRange(const AVFrame &frame) {
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default:
        // Grey pictures of no stated range are full range, as libswscale
        // (and so ffmpeg) takes them.
        return frame.color_range == AVCOL_RANGE_JPEG ||
               (frame.color_range == AVCOL_RANGE_UNSPECIFIED && IsGrey(frame.format));
    }
}

// A frame of unspecified range counts as video range here, unlike a grey one in IsFullRange.
bool IsVideoRange420(const AVFrame &frame) {
    return frame.format == AV_PIX_FMT_YUV420P && frame.color_range != AVCOL_RANGE_JPEG;
}

AVPixelFormat ScalerSourceFormat(const AVFrame &frame) {
    if (frame.color_range != AVCOL_RANGE_JPEG) return AVPixelFormat(frame.format);
    switch (frame.format) {
    case AV_PIX_FMT_YUV420P: return AV_PIX_FMT_YUVJ420P;
    case AV_PIX_FMT_YUV422P: return AV_PIX_FMT_YUVJ422P;
    case AV_PIX_FMT_YUV444P: return AV_PIX_FMT_YUVJ444P;
    case AV_PIX_FMT_YUV440P: return AV_PIX_FMT_YUVJ440P;
    case AV_PIX_FMT_YUV411P: return AV_PIX_FMT_YUVJ411P;
    // Formats without a yuvj twin, grey ones included, keep their name; their range reaches the
    // scaler through SetVideoRangeOutput alone.
    default: return AVPixelFormat(frame.format);
    }
}

void SetVideoRangeOutput(SwsContext *scaler, const AVFrame &frame) {
    const int *coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    // The first 0 asks for video range output and the second leaves brightness alone; 1 << 16 is
    // 1.0 in 16.16 fixed point, for unchanged contrast and saturation.
    sws_setColorspaceDetails(scaler, coefficients, IsFullRange(frame), coefficients, 0, 0,
                             1 << 16, 1 << 16);
}

}  // namespace avinput
