#include "platform/qtml/svq3/motion_compensation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A third-pel position weighs the four pixels around it, rounds and divides
// by 3 or 12; the division is a multiply by 2^16 / 3 or 2^16 / 12 (the
// decoder's 683 / 2^11 and 2731 / 2^15 scaled up), exact for every sum the
// weights give, in 16 bits so that the loops vectorise.
struct Weights {
    uint16_t a, b, c, d;  // pixel, the one right of it, below it, below right
    uint16_t rounding;
    uint16_t multiplier;
};

constexpr uint16_t kThird = 683 << 5, kTwelfth = 2731 << 1;

// By fraction (x + 4 * y thirds); 0 is a plain copy.
constexpr Weights kThirdWeights[11] = {
    {1, 0, 0, 0, 0, 0},           {2, 1, 0, 0, 1, kThird},      {1, 2, 0, 0, 1, kThird},
    {0, 0, 0, 0, 0, 0},           {2, 0, 1, 0, 1, kThird},      {4, 3, 3, 2, 6, kTwelfth},
    {3, 4, 2, 3, 6, kTwelfth},    {0, 0, 0, 0, 0, 0},           {1, 0, 2, 0, 1, kThird},
    {3, 2, 4, 3, 6, kTwelfth},    {2, 3, 3, 4, 6, kTwelfth},
};

#if defined(__SSE2__)
// Eight pixels of a row, in 16-bit lanes.
inline __m128i Widen(const uint8_t *p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

inline __m128i WeighEight(const uint8_t *src, const uint8_t *below, const Weights &w) {
    __m128i sum = _mm_set1_epi16(int16_t(w.rounding));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(src), _mm_set1_epi16(int16_t(w.a))));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(src + 1), _mm_set1_epi16(int16_t(w.b))));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(below), _mm_set1_epi16(int16_t(w.c))));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(below + 1), _mm_set1_epi16(int16_t(w.d))));
    return _mm_mulhi_epu16(sum, _mm_set1_epi16(int16_t(w.multiplier)));
}
#endif

template <int Width>
void Thirds(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int height,
            int fraction) {
    if (fraction == 0) {
        for (int y = 0; y < height; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, Width);
        return;
    }
    const Weights w = kThirdWeights[fraction];
    const uint8_t *below = src + srcStride;
    for (int y = 0; y < height; ++y, src += srcStride, below += srcStride, dst += dstStride) {
#if defined(__SSE2__)
        if (Width >= 8) {
            for (int x = 0; x < Width; x += 8) {
                const __m128i eight = WeighEight(src + x, below + x, w);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + x), _mm_packus_epi16(eight, eight));
            }
            continue;
        }
#endif
        for (int x = 0; x < Width; ++x) {
            const uint16_t sum = uint16_t(w.a * src[x] + w.b * src[x + 1] + w.c * below[x] +
                                          w.d * below[x + 1] + w.rounding);
            dst[x] = uint8_t((uint32_t(sum) * w.multiplier) >> 16);
        }
    }
}

template <int Width>
void Halves(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int height,
            int fraction) {
    const uint8_t *below = src + srcStride;
    switch (fraction) {
    case 0:
        for (int y = 0; y < height; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, Width);
        break;
    case 1:
        for (int y = 0; y < height; ++y, src += srcStride, dst += dstStride)
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t((src[x] + src[x + 1] + 1) >> 1);
        break;
    case 2:
        for (int y = 0; y < height; ++y, src += srcStride, below += srcStride, dst += dstStride)
            for (int x = 0; x < Width; ++x) dst[x] = uint8_t((src[x] + below[x] + 1) >> 1);
        break;
    case 3:
    default:
        for (int y = 0; y < height; ++y, src += srcStride, below += srcStride, dst += dstStride)
            for (int x = 0; x < Width; ++x)
                dst[x] = uint8_t((src[x] + src[x + 1] + below[x] + below[x + 1] + 2) >> 2);
        break;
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
Position AbsoluteLuma(const ReferencePlanes &ref, int x, int y, int width, int height, Position p) {
    p.x += x;
    p.y += y;
    if (p.x < 0 || p.x >= ref.width - width - 1 || p.y < 0 || p.y >= ref.height - height - 1) {
        p.x = std::clamp(p.x, -16, ref.width - width + 15);
        p.y = std::clamp(p.y, -16, ref.height - height + 15);
    }
    return p;
}

}  // namespace

void PredictLuma(const ReferencePlanes &ref, int x, int y, int width, int height,
                 Precision precision, int mx, int my, uint8_t *dst, int dstStride) {
    const Position p = AbsoluteLuma(ref, x, y, width, height, Resolve(precision, mx, my));
    InterpolateAnyWidth(width, ref.luma + ptrdiff_t(p.y) * ref.lumaStride + p.x, ref.lumaStride,
                        dst, dstStride, height, p);
}

void PredictBlock(const ReferencePlanes &ref, int x, int y, int width, int height,
                  Precision precision, int mx, int my, uint8_t *luma, int lumaStride, uint8_t *cb,
                  uint8_t *cr, int chromaStride) {
    const Position p = AbsoluteLuma(ref, x, y, width, height, Resolve(precision, mx, my));
    InterpolateAnyWidth(width, ref.luma + ptrdiff_t(p.y) * ref.lumaStride + p.x, ref.lumaStride,
                        luma, lumaStride, height, p);
    // The chroma position halves the luma's whole part, a vector to the left
    // or up rounding away from zero; the fraction stays the luma's.
    Position c = p;
    c.x = (p.x + (p.x < x)) >> 1;
    c.y = (p.y + (p.y < y)) >> 1;
    const ptrdiff_t offset = ptrdiff_t(c.y) * ref.chromaStride + c.x;
    InterpolateAnyWidth(width / 2, ref.cb + offset, ref.chromaStride, cb, chromaStride, height / 2, c);
    InterpolateAnyWidth(width / 2, ref.cr + offset, ref.chromaStride, cr, chromaStride, height / 2, c);
}

}  // namespace qtml::svq3
