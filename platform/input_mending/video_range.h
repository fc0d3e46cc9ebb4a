// Pictures handed to libswscale with the range their decoder gave them, so
// that what comes out is always video range (16-235 luma).
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace avinput {

// Whether the frame's samples span the full 0-255 range: its format says so
// (the yuvj formats) or its flag does (a y4m or VP9 picture, for example).
bool IsFullRange(const AVFrame &frame);

// Whether the frame is already video-range planar 4:2:0, which needs no
// conversion into I420.
bool IsVideoRange420(const AVFrame &frame);

// The source format to give libswscale for the frame. It converts ranges
// reliably (its direct converters included) only when the source format
// itself says full range, so a full-range frame of a plain format is named
// by its full-range equivalent.
AVPixelFormat ScalerSourceFormat(const AVFrame &frame);

// Sets the scaler to read the frame's range and write video range.
void SetVideoRangeOutput(SwsContext *scaler, const AVFrame &frame);

}  // namespace avinput
