// The two picture-layout conversions between planar I420 and QuickTime's
// packed 4:2:2 '2vuy' (per pixel pair: Cb, Y0, Cr, Y1). Luma is copied;
// chroma is averaged (2vuy -> I420) or replicated (I420 -> 2vuy) between the
// two rows of each 2x2 block. Odd sizes: the last column and row are
// converted on their own, inside the buffers the caller describes.
#pragma once

#include <cstdint>

void Convert2vuyToI420(uint32_t width, uint32_t height, const uint8_t *src,
                       int32_t srcRowBytes, uint8_t *dstY, int32_t strideY,
                       uint8_t *dstU, int32_t strideU, uint8_t *dstV, int32_t strideV);

void ConvertI420To2vuy(uint32_t width, uint32_t height, const uint8_t *srcY,
                       int32_t strideY, const uint8_t *srcU, int32_t strideU,
                       const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                       int32_t dstRowBytes);
