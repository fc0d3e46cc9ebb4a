// The picture walk shared by every kernel: whole row pairs and whole pixel
// pairs go to the row-pair kernel; the odd last column and the odd last row,
// which in I420 have chroma samples of their own, are converted here (see
// PixelLayout.h for the rules).
#include "picture/I420Picture.h"
#include "picture/PixelLayoutKernels.h"

#include <cstdlib>

namespace pixel_layout {
namespace {

// Chroma taken where a half pixel pair has none to give.
constexpr uint8_t kNeutralChroma = 128;

// Start of row `row` of a plane. Rows are only formed for rows that exist, so
// no pointer ever leaves the caller's buffer; negative strides work too.
template <typename Byte>
Byte *RowAt(Byte *base, int32_t stride, uint32_t row) {
    return base + static_cast<ptrdiff_t>(row) * stride;
}

// Whether each '2vuy' row has room for the whole last pixel pair of an odd
// width, its Cr included.
bool HoldsWholePairs(uint32_t width, int32_t rowBytes) {
    return std::llabs(int64_t{rowBytes}) >= Whole2vuyRowBytes(width);
}

uint8_t Average(uint8_t a, uint8_t b) {
    // Summed in unsigned int, so 255 + 255 does not wrap; the division truncates.
    return static_cast<uint8_t>((unsigned{a} + b) / 2);
}

// The odd last pixel of a row pair (or of a lone last row, top == bottom):
// its luma, and the chroma of its pair.
void UnpackLastPixel(const uint8_t *top, const uint8_t *bottom, bool wholePair, size_t pairs,
                     uint32_t width, uint8_t *yTop, uint8_t *yBottom, uint8_t *u, uint8_t *v) {
    const size_t last = width - 1;
    yTop[last] = top[2 * last + 1];
    yBottom[last] = bottom[2 * last + 1];
    u[pairs] = Average(top[2 * last], bottom[2 * last]);
    if (wholePair)
        v[pairs] = Average(top[2 * last + 2], bottom[2 * last + 2]);
    else
        v[pairs] = pairs > 0 ? Average(top[2 * last - 2], bottom[2 * last - 2]) : kNeutralChroma;
}

// The odd last pixel of a '2vuy' row: [Cb, Y, Cr, Y] when the row holds the
// whole pair, else [Cb, Y].
void PackLastPixel(const uint8_t *y, const uint8_t *u, const uint8_t *v, bool wholePair,
                   size_t pairs, uint32_t width, uint8_t *row) {
    const size_t last = width - 1;
    row[2 * last] = u[pairs];
    row[2 * last + 1] = y[last];
    if (!wholePair) return;
    row[2 * last + 2] = v[pairs];
    row[2 * last + 3] = y[last];
}

}  // namespace

void Convert2vuyToI420With(UnpackRowPair rowPair, uint32_t width, uint32_t height,
                           const uint8_t *src, int32_t srcRowBytes, uint8_t *dstY,
                           int32_t strideY, uint8_t *dstU, int32_t strideU, uint8_t *dstV,
                           int32_t strideV) {
    if (width == 0 || height == 0) return;
    const size_t pairs = width / 2;
    const bool oddWidth = width % 2 != 0;
    const bool wholePair = HoldsWholePairs(width, srcRowBytes);
    // Row pairs, then an odd last row as a pair of itself with itself: the
    // average of a row with itself is that row.
    const uint32_t chromaRows = (height + 1) / 2;
    for (uint32_t j = 0; j < chromaRows; ++j) {
        const uint32_t topRow = 2 * j;
        const uint32_t bottomRow = topRow + 1 < height ? topRow + 1 : topRow;
        const uint8_t *top = RowAt(src, srcRowBytes, topRow);
        const uint8_t *bottom = RowAt(src, srcRowBytes, bottomRow);
        uint8_t *yTop = RowAt(dstY, strideY, topRow);
        uint8_t *yBottom = RowAt(dstY, strideY, bottomRow);
        uint8_t *u = RowAt(dstU, strideU, j);
        uint8_t *v = RowAt(dstV, strideV, j);
        if (pairs > 0) rowPair(top, bottom, yTop, yBottom, u, v, pairs);
        if (oddWidth) UnpackLastPixel(top, bottom, wholePair, pairs, width, yTop, yBottom, u, v);
    }
}

void ConvertI420To2vuyWith(PackRowPair rowPair, uint32_t width, uint32_t height,
                           const uint8_t *srcY, int32_t strideY, const uint8_t *srcU,
                           int32_t strideU, const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                           int32_t dstRowBytes) {
    if (width == 0 || height == 0) return;
    const size_t pairs = width / 2;
    const bool oddWidth = width % 2 != 0;
    const bool wholePair = HoldsWholePairs(width, dstRowBytes);
    // An odd last row takes the last chroma row, as its own.
    const uint32_t chromaRows = (height + 1) / 2;
    for (uint32_t j = 0; j < chromaRows; ++j) {
        const uint32_t topRow = 2 * j;
        const uint32_t bottomRow = topRow + 1 < height ? topRow + 1 : topRow;
        const uint8_t *yTop = RowAt(srcY, strideY, topRow);
        const uint8_t *yBottom = RowAt(srcY, strideY, bottomRow);
        uint8_t *top = RowAt(dst, dstRowBytes, topRow);
        uint8_t *bottom = RowAt(dst, dstRowBytes, bottomRow);
        const uint8_t *u = RowAt(srcU, strideU, j);
        const uint8_t *v = RowAt(srcV, strideV, j);
        if (pairs > 0) rowPair(yTop, yBottom, u, v, top, bottom, pairs);
        if (oddWidth) {
            PackLastPixel(yTop, u, v, wholePair, pairs, width, top);
            if (bottom != top) PackLastPixel(yBottom, u, v, wholePair, pairs, width, bottom);
        }
    }
}

}  // namespace pixel_layout
