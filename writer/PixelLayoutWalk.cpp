// The picture walk shared by every kernel: whole row pairs go to the row-pair
// kernel; the odd last column and the odd last row, which have no chroma sample
// of their own in I420, are converted here (see PixelLayout.h for the rules).
#include "writer/PixelLayoutKernels.h"

namespace pixel_layout {
namespace {

// Chroma written where the I420 picture has no sample to take it from.
constexpr uint8_t kNeutralChroma = 128;

// Start of row `row` of a plane. Rows are only formed for rows that exist, so
// no pointer ever leaves the caller's buffer; negative strides work too.
template <typename Byte>
Byte *RowAt(Byte *base, int32_t stride, uint32_t row) {
    return base + static_cast<ptrdiff_t>(row) * stride;
}

// A '2vuy' pixel c occupies bytes 2c (chroma) and 2c + 1 (luma) of its row.
void CopyLumaOf2vuyRow(const uint8_t *row, uint8_t *y, uint32_t width) {
    for (uint32_t c = 0; c < width; ++c) y[c] = row[2 * size_t{c} + 1];
}

// The odd last pixel of a '2vuy' row: the 2-byte slot [Cb, Y], Cb taken from
// the pixel pair to its left.
void WriteLoneLastPixel(const uint8_t *y, const uint8_t *u, size_t pairs, uint32_t width,
                        uint8_t *row) {
    const size_t last = width - 1;
    row[2 * last] = pairs > 0 ? u[pairs - 1] : kNeutralChroma;
    row[2 * last + 1] = y[last];
}

// A picture one row high has no chroma row at all.
void WriteRowWithoutChroma(const uint8_t *y, uint32_t width, uint8_t *row) {
    for (uint32_t c = 0; c < width; ++c) {
        row[2 * size_t{c}] = kNeutralChroma;
        row[2 * size_t{c} + 1] = y[c];
    }
}

}  // namespace

void Convert2vuyToI420With(UnpackRowPair rowPair, uint32_t width, uint32_t height,
                           const uint8_t *src, int32_t srcRowBytes, uint8_t *dstY,
                           int32_t strideY, uint8_t *dstU, int32_t strideU, uint8_t *dstV,
                           int32_t strideV) {
    if (width == 0 || height == 0) return;
    const size_t pairs = width / 2;
    const uint32_t rowPairs = height / 2;
    for (uint32_t j = 0; j < rowPairs; ++j) {
        const uint8_t *top = RowAt(src, srcRowBytes, 2 * j);
        const uint8_t *bottom = RowAt(src, srcRowBytes, 2 * j + 1);
        uint8_t *yTop = RowAt(dstY, strideY, 2 * j);
        uint8_t *yBottom = RowAt(dstY, strideY, 2 * j + 1);
        if (pairs > 0) {
            rowPair(top, bottom, yTop, yBottom, RowAt(dstU, strideU, j),
                    RowAt(dstV, strideV, j), pairs);
        }
        if (width % 2 != 0) {
            // The last column's chroma has no place in I420; its luma is kept.
            const size_t last = width - 1;
            yTop[last] = top[2 * last + 1];
            yBottom[last] = bottom[2 * last + 1];
        }
    }
    if (height % 2 != 0) {
        CopyLumaOf2vuyRow(RowAt(src, srcRowBytes, height - 1), RowAt(dstY, strideY, height - 1),
                          width);
    }
}

void ConvertI420To2vuyWith(PackRowPair rowPair, uint32_t width, uint32_t height,
                           const uint8_t *srcY, int32_t strideY, const uint8_t *srcU,
                           int32_t strideU, const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                           int32_t dstRowBytes) {
    if (width == 0 || height == 0) return;
    const size_t pairs = width / 2;
    const uint32_t rowPairs = height / 2;
    for (uint32_t j = 0; j < rowPairs; ++j) {
        const uint8_t *yTop = RowAt(srcY, strideY, 2 * j);
        const uint8_t *yBottom = RowAt(srcY, strideY, 2 * j + 1);
        uint8_t *top = RowAt(dst, dstRowBytes, 2 * j);
        uint8_t *bottom = RowAt(dst, dstRowBytes, 2 * j + 1);
        const uint8_t *u = pairs > 0 ? RowAt(srcU, strideU, j) : nullptr;
        const uint8_t *v = pairs > 0 ? RowAt(srcV, strideV, j) : nullptr;
        if (pairs > 0) rowPair(yTop, yBottom, u, v, top, bottom, pairs);
        if (width % 2 != 0) {
            WriteLoneLastPixel(yTop, u, pairs, width, top);
            WriteLoneLastPixel(yBottom, u, pairs, width, bottom);
        }
    }
    if (height % 2 == 0) return;

    const uint8_t *yLast = RowAt(srcY, strideY, height - 1);
    uint8_t *last = RowAt(dst, dstRowBytes, height - 1);
    if (rowPairs == 0) {
        WriteRowWithoutChroma(yLast, width, last);
        return;
    }
    // The lone last row repeats the chroma of the row pair above it.
    const uint8_t *u = pairs > 0 ? RowAt(srcU, strideU, rowPairs - 1) : nullptr;
    const uint8_t *v = pairs > 0 ? RowAt(srcV, strideV, rowPairs - 1) : nullptr;
    if (pairs > 0) rowPair(yLast, yLast, u, v, last, last, pairs);
    if (width % 2 != 0) WriteLoneLastPixel(yLast, u, pairs, width, last);
}

}  // namespace pixel_layout
