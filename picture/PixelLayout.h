// The two picture-layout conversions between planar I420 and QuickTime's
// packed 4:2:2 '2vuy' (per pixel pair: Cb, Y0, Cr, Y1). Luma is copied;
// chroma is averaged (2vuy -> I420, truncated) or replicated (I420 -> 2vuy)
// between the two rows of each 2x2 block. No sample is scaled or clamped.
//
// Buffers: the Y plane holds `height` rows of `width` bytes, each chroma plane
// ceil(height / 2) rows of ceil(width / 2) bytes (see I420Picture.h), and a
// '2vuy' picture `height` rows at the row bytes given, all at the strides
// given. Nothing outside them is read or written (the extra bytes at the end
// of a row included). Width or height 0 does nothing.
//
// Odd sizes: I420 gives an odd last column or row chroma samples of its own.
// - An odd last column: a '2vuy' row whose row bytes hold whole pixel pairs
//   (Whole2vuyRowBytes) ends in the pair [Cb, Y, Cr, Y], the lone pixel's
//   luma written twice; both chroma samples go both ways. A row of only
//   2 x width bytes ends in half a pair [Cb, Y]: I420 -> 2vuy writes just
//   that, and 2vuy -> I420 takes the Cr from the pair before it (neutral
//   128 for a picture one pixel wide).
// - An odd last row: its chroma is the last chroma row, taken from that row
//   alone, and written into it alone.
// So I420 -> 2vuy -> I420 gives back the same picture for every size, when
// the rows hold whole pairs.
#pragma once

#include <cstdint>

void Convert2vuyToI420(uint32_t width, uint32_t height, const uint8_t *src,
                       int32_t srcRowBytes, uint8_t *dstY, int32_t strideY,
                       uint8_t *dstU, int32_t strideU, uint8_t *dstV, int32_t strideV);

void ConvertI420To2vuy(uint32_t width, uint32_t height, const uint8_t *srcY,
                       int32_t strideY, const uint8_t *srcU, int32_t strideU,
                       const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                       int32_t dstRowBytes);
