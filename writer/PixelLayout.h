// The two picture-layout conversions between planar I420 and QuickTime's
// packed 4:2:2 '2vuy' (per pixel pair: Cb, Y0, Cr, Y1). Luma is copied;
// chroma is averaged (2vuy -> I420, truncated) or replicated (I420 -> 2vuy)
// between the two rows of each 2x2 block. No sample is scaled or clamped.
//
// Buffers: the Y plane holds `height` rows of `width` bytes, each chroma plane
// (height / 2) rows of (width / 2) bytes, and a '2vuy' picture `height` rows of
// 2 x width bytes, all at the strides given. Nothing outside them is read or
// written (the extra bytes at the end of a row included). Width or height 0
// does nothing.
//
// Odd sizes: the last column or row has no chroma sample of its own in I420.
// - 2vuy -> I420: its luma is copied; its chroma has no place and is dropped.
// - I420 -> 2vuy: its luma is copied. An odd last column fills the 2-byte slot
//   [Cb, Y] at the end of its row with the Cb of the pixel pair to its left; an
//   odd last row repeats the chroma of the row pair above it. When the picture
//   has no chroma sample at all (width or height 1) the chroma written is 128,
//   the neutral value.
// So I420 -> 2vuy -> I420 gives back the same picture for every size.
#pragma once

#include <cstdint>

void Convert2vuyToI420(uint32_t width, uint32_t height, const uint8_t *src,
                       int32_t srcRowBytes, uint8_t *dstY, int32_t strideY,
                       uint8_t *dstU, int32_t strideU, uint8_t *dstV, int32_t strideV);

void ConvertI420To2vuy(uint32_t width, uint32_t height, const uint8_t *srcY,
                       int32_t strideY, const uint8_t *srcU, int32_t strideU,
                       const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                       int32_t dstRowBytes);
