#include "platform/qtml/svq3/motion_compensation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qtml::svq3 {
namespace {

// Where a vector points: the whole-pixel part, the fraction as
// (x fraction + 4 * y fraction) in thirds or halves, and which.
struct Position {
    int x, y;
    int fraction;
    bool thirds;
};

int FloorDiv3(int v) { return v >= 0 ? v / 3 : -((2 - v) / 3); }

Position Resolve(Precision precision, int mx, int my) {
    switch (precision) {
    case Precision::Third: {
        const int fx = FloorDiv3(mx), fy = FloorDiv3(my);
        return {fx, fy, (mx - 3 * fx) + 4 * (my - 3 * fy), true};
    }
    case Precision::Half:
        return {mx >> 1, my >> 1, (mx & 1) + 2 * (my & 1), false};
    case Precision::Whole:
    default:
        return {mx, my, 0, false};
    }
}

// Third-pel weights of the four pixels around a position, by fraction.
template <int Width>
void Thirds(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int height,
            int fraction) {
    const uint8_t *below = src + srcStride;
    for (int y = 0; y < height; ++y, src += srcStride, below += srcStride, dst += dstStride) {
        switch (fraction) {
        case 0:
            std::memcpy(dst, src, Width);
            break;
        case 1:  // one third right
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t(((2 * src[x] + src[x + 1] + 1) * 683) >> 11);
            break;
        case 2:  // two thirds right
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t(((src[x] + 2 * src[x + 1] + 1) * 683) >> 11);
            break;
        case 4:  // one third down
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t(((2 * src[x] + below[x] + 1) * 683) >> 11);
            break;
        case 8:  // two thirds down
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t(((src[x] + 2 * below[x] + 1) * 683) >> 11);
            break;
        case 5:
            for (int x = 0; x < Width; ++x)
                dst[x] = uint8_t(((4 * src[x] + 3 * src[x + 1] + 3 * below[x] + 2 * below[x + 1] + 6) *
                                  2731) >> 15);
            break;
        case 6:
            for (int x = 0; x < Width; ++x)
                dst[x] = uint8_t(((3 * src[x] + 4 * src[x + 1] + 2 * below[x] + 3 * below[x + 1] + 6) *
                                  2731) >> 15);
            break;
        case 9:
            for (int x = 0; x < Width; ++x)
                dst[x] = uint8_t(((3 * src[x] + 2 * src[x + 1] + 4 * below[x] + 3 * below[x + 1] + 6) *
                                  2731) >> 15);
            break;
        case 10:
        default:
            for (int x = 0; x < Width; ++x)
                dst[x] = uint8_t(((2 * src[x] + 3 * src[x + 1] + 3 * below[x] + 4 * below[x + 1] + 6) *
                                  2731) >> 15);
            break;
        }
    }
}

template <int Width>
void Halves(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int height,
            int fraction) {
    const uint8_t *below = src + srcStride;
    for (int y = 0; y < height; ++y, src += srcStride, below += srcStride, dst += dstStride) {
        switch (fraction) {
        case 0:
            std::memcpy(dst, src, Width);
            break;
        case 1:
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t((src[x] + src[x + 1] + 1) >> 1);
            break;
        case 2:
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t((src[x] + below[x] + 1) >> 1);
            break;
        case 3:
        default:
            for (int x = 0; x < Width; ++x)
                dst[x] = uint8_t((src[x] + src[x + 1] + below[x] + below[x + 1] + 2) >> 2);
            break;
        }
    }
}

template <int Width>
void Interpolate(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int height,
                 const Position &p) {
    if (p.thirds)
        Thirds<Width>(src, srcStride, dst, dstStride, height, p.fraction);
    else
        Halves<Width>(src, srcStride, dst, dstStride, height, p.fraction);
}

void InterpolateAnyWidth(int width, const uint8_t *src, int srcStride, uint8_t *dst,
                         int dstStride, int height, const Position &p) {
    switch (width) {
    case 16:
        Interpolate<16>(src, srcStride, dst, dstStride, height, p);
        break;
    case 8:
        Interpolate<8>(src, srcStride, dst, dstStride, height, p);
        break;
    case 4:
        Interpolate<4>(src, srcStride, dst, dstStride, height, p);
        break;
    default:
        Interpolate<2>(src, srcStride, dst, dstStride, height, p);
        break;
    }
}

// The decoder reads a block plainly while it and the pixel after it lie
// inside; otherwise it clips the position to 16 pixels outside the picture
// (as good as any further out) and reads through the edge.
Position AbsoluteLuma(const ReferencePlanes &ref, int x, int y, int size, Position p) {
    p.x += x;
    p.y += y;
    if (p.x < 0 || p.x >= ref.width - size - 1 || p.y < 0 || p.y >= ref.height - size - 1) {
        p.x = std::clamp(p.x, -16, ref.width - size + 15);
        p.y = std::clamp(p.y, -16, ref.height - size + 15);
    }
    return p;
}

}  // namespace

void PredictLuma(const ReferencePlanes &ref, int x, int y, int size, Precision precision, int mx,
                 int my, uint8_t *dst, int dstStride) {
    const Position p = AbsoluteLuma(ref, x, y, size, Resolve(precision, mx, my));
    InterpolateAnyWidth(size, ref.luma + p.y * ref.lumaStride + p.x, ref.lumaStride, dst,
                        dstStride, size, p);
}

void PredictMacroblock(const ReferencePlanes &ref, int x, int y, Precision precision, int mx,
                       int my, uint8_t *luma, int lumaStride, uint8_t *cb, uint8_t *cr,
                       int chromaStride) {
    const Position p = AbsoluteLuma(ref, x, y, 16, Resolve(precision, mx, my));
    Interpolate<16>(ref.luma + p.y * ref.lumaStride + p.x, ref.lumaStride, luma, lumaStride, 16, p);
    // The chroma position halves the luma's whole part, a vector to the left
    // or up rounding away from zero; the fraction stays the luma's.
    Position c = p;
    c.x = (p.x + (p.x < x)) >> 1;
    c.y = (p.y + (p.y < y)) >> 1;
    const ptrdiff_t offset = ptrdiff_t(c.y) * ref.chromaStride + c.x;
    Interpolate<8>(ref.cb + offset, ref.chromaStride, cb, chromaStride, 8, c);
    Interpolate<8>(ref.cr + offset, ref.chromaStride, cr, chromaStride, 8, c);
}

}  // namespace qtml::svq3
