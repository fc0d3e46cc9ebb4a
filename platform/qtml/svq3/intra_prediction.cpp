#include "platform/qtml/svq3/intra_prediction.h"

#include "platform/qtml/svq3/tables.h"

#include <cstring>

namespace qtml::svq3 {
namespace {

inline uint8_t ClipPixel(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

void Fill(uint8_t *dst, int stride, int size, uint8_t value) {
    for (int y = 0; y < size; ++y) std::memset(dst + y * stride, value, size_t(size));
}

int SumTop(const uint8_t *dst, int stride, int from, int count) {
    int sum = 0;
    for (int x = from; x < from + count; ++x) sum += dst[x - stride];
    return sum;
}

int SumLeft(const uint8_t *dst, int stride, int from, int count) {
    int sum = 0;
    for (int y = from; y < from + count; ++y) sum += dst[y * stride - 1];
    return sum;
}

// The DC of a square block: the mean of the neighbours there are.
uint8_t DcValue(const uint8_t *dst, int stride, int size, Neighbours n) {
    const int shift = size == 16 ? 4 : 2;
    if (n.top && n.left)
        return uint8_t((SumTop(dst, stride, 0, size) + SumLeft(dst, stride, 0, size) + size) >>
                       (shift + 1));
    if (n.top) return uint8_t((SumTop(dst, stride, 0, size) + size / 2) >> shift);
    if (n.left) return uint8_t((SumLeft(dst, stride, 0, size) + size / 2) >> shift);
    return 128;
}

void Vertical(uint8_t *dst, int stride, int size) {
    for (int y = 0; y < size; ++y) std::memcpy(dst + y * stride, dst - stride, size_t(size));
}

void Horizontal(uint8_t *dst, int stride, int size) {
    for (int y = 0; y < size; ++y) std::memset(dst + y * stride, dst[y * stride - 1], size_t(size));
}

void DiagonalDownLeft(uint8_t *dst, int stride) {
    // This format's own variant: averages of the top and left rows only.
    const int t1 = dst[1 - stride], t2 = dst[2 - stride], t3 = dst[3 - stride];
    const int l1 = dst[stride - 1], l2 = dst[2 * stride - 1], l3 = dst[3 * stride - 1];
    Fill(dst, stride, 4, uint8_t((l3 + t3) >> 1));
    dst[0] = uint8_t((l1 + t1) >> 1);
    dst[1] = dst[stride] = uint8_t((l2 + t2) >> 1);
}

void DiagonalDownRight(uint8_t *dst, int stride) {
    // Each diagonal from the top left down to the right takes one filtered
    // value of the edge running left row, corner, top row.
    int edge[9];
    for (int i = 0; i < 4; ++i) edge[3 - i] = dst[i * stride - 1];  // l3 l2 l1 l0
    edge[4] = dst[-stride - 1];
    for (int i = 0; i < 4; ++i) edge[5 + i] = dst[i - stride];  // t0 .. t3
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int c = 4 + x - y;
            dst[x + y * stride] = uint8_t((edge[c - 1] + 2 * edge[c] + edge[c + 1] + 2) >> 2);
        }
}

void Plane16(uint8_t *dst, int stride) {
    const uint8_t *top = dst - stride;
    int h = top[8] - top[6];
    int v = dst[8 * stride - 1] - dst[6 * stride - 1];
    for (int k = 2; k <= 8; ++k) {
        h += k * (top[7 + k] - top[7 - k]);
        v += k * (dst[(7 + k) * stride - 1] - dst[(7 - k) * stride - 1]);
    }
    // This format's gradients: quartered and scaled by 5/16 with truncation,
    // and swapped.
    const int gx = (5 * (v / 4)) / 16;
    const int gy = (5 * (h / 4)) / 16;
    int a = 16 * (dst[15 * stride - 1] + top[15] + 1) - 7 * (gx + gy);
    for (int y = 0; y < 16; ++y) {
        int b = a;
        for (int x = 0; x < 16; ++x) {
            dst[x + y * stride] = ClipPixel(b >> 5);
            b += gx;
        }
        a += gy;
    }
}

}  // namespace

void Predict4x4(uint8_t *dst, int stride, int mode, Neighbours n) {
    switch (mode) {
    case kVertical:
        Vertical(dst, stride, 4);
        break;
    case kHorizontal:
        Horizontal(dst, stride, 4);
        break;
    case kDiagonalDownLeft:
        DiagonalDownLeft(dst, stride);
        break;
    case kDiagonalDownRight:
        DiagonalDownRight(dst, stride);
        break;
    case kDc:
    default:
        Fill(dst, stride, 4, DcValue(dst, stride, 4, n));
        break;
    }
}

void Predict16x16(uint8_t *dst, int stride, int mode, Neighbours n) {
    switch (mode) {
    case kPred16Vertical:
        Vertical(dst, stride, 16);
        break;
    case kPred16Horizontal:
        Horizontal(dst, stride, 16);
        break;
    case kPred16Plane:
        Plane16(dst, stride);
        break;
    case kPred16Dc:
    default:
        Fill(dst, stride, 16, DcValue(dst, stride, 16, n));
        break;
    }
}

void PredictChromaDc(uint8_t *dst, int stride, Neighbours n) {
    uint8_t quarter[4];  // top left, top right, bottom left, bottom right
    if (n.top && n.left) {
        const int topLeft = SumTop(dst, stride, 0, 4) + SumLeft(dst, stride, 0, 4);
        const int topRight = SumTop(dst, stride, 4, 4);
        const int bottomLeft = SumLeft(dst, stride, 4, 4);
        quarter[0] = uint8_t((topLeft + 4) >> 3);
        quarter[1] = uint8_t((topRight + 2) >> 2);
        quarter[2] = uint8_t((bottomLeft + 2) >> 2);
        quarter[3] = uint8_t((topRight + bottomLeft + 4) >> 3);
    } else if (n.left) {
        quarter[0] = quarter[1] = uint8_t((SumLeft(dst, stride, 0, 4) + 2) >> 2);
        quarter[2] = quarter[3] = uint8_t((SumLeft(dst, stride, 4, 4) + 2) >> 2);
    } else if (n.top) {
        quarter[0] = quarter[2] = uint8_t((SumTop(dst, stride, 0, 4) + 2) >> 2);
        quarter[1] = quarter[3] = uint8_t((SumTop(dst, stride, 4, 4) + 2) >> 2);
    } else {
        quarter[0] = quarter[1] = quarter[2] = quarter[3] = 128;
    }
    for (int q = 0; q < 4; ++q) Fill(dst + (q & 1) * 4 + (q >> 1) * 4 * stride, stride, 4, quarter[q]);
}

}  // namespace qtml::svq3
