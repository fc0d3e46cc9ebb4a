// SSE2 row-pair kernels: 16 pixel pairs (64 '2vuy' bytes per row) a step. The
// last pairs of a row, fewer than a step, go to the plain kernel, so no load
// or store reaches past the row.
#include "picture/PixelLayoutKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pixel_layout {
namespace {

constexpr size_t kPairsPerStep = 16;

inline __m128i Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void Store(uint8_t *p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x); }

// The odd bytes (luma) of 32 '2vuy' bytes, in order.
inline __m128i OddBytes(__m128i a, __m128i b) {
    return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

// The even bytes of 32 bytes, in order.
inline __m128i EvenBytes(__m128i a, __m128i b) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
}

// Truncated average of the chroma (even) bytes of two rows, as 16-bit lanes.
inline __m128i AverageChroma(__m128i top, __m128i bottom) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i sum = _mm_add_epi16(_mm_and_si128(top, low), _mm_and_si128(bottom, low));
    return _mm_srli_epi16(sum, 1);
}

}  // namespace

void UnpackRowPairSse2(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                       uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs) {
    size_t k = 0;
    for (; k + kPairsPerStep <= pairs; k += kPairsPerStep) {
        const uint8_t *t = top + 4 * k;
        const uint8_t *b = bottom + 4 * k;
        const __m128i t0 = Load(t), t1 = Load(t + 16), t2 = Load(t + 32), t3 = Load(t + 48);
        const __m128i b0 = Load(b), b1 = Load(b + 16), b2 = Load(b + 32), b3 = Load(b + 48);

        Store(yTop + 2 * k, OddBytes(t0, t1));
        Store(yTop + 2 * k + 16, OddBytes(t2, t3));
        Store(yBottom + 2 * k, OddBytes(b0, b1));
        Store(yBottom + 2 * k + 16, OddBytes(b2, b3));

        // Averages fit a byte, so packing them gives Cb, Cr, Cb, Cr ... of 8 pairs.
        const __m128i cbcr0 = _mm_packus_epi16(AverageChroma(t0, b0), AverageChroma(t1, b1));
        const __m128i cbcr1 = _mm_packus_epi16(AverageChroma(t2, b2), AverageChroma(t3, b3));
        Store(u + k, EvenBytes(cbcr0, cbcr1));
        Store(v + k, OddBytes(cbcr0, cbcr1));
    }
    UnpackRowPairPlain(top + 4 * k, bottom + 4 * k, yTop + 2 * k, yBottom + 2 * k, u + k, v + k,
                       pairs - k);
}

namespace {

// Packs the whole steps of one row and returns the pairs done; the rows of a
// pair go one after the other, as in the AVX2 kernel.
size_t PackRowStepsSse2(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out,
                        size_t pairs) {
    size_t k = 0;
    for (; k + kPairsPerStep <= pairs; k += kPairsPerStep) {
        const __m128i us = Load(u + k), vs = Load(v + k);
        const __m128i cbcr0 = _mm_unpacklo_epi8(us, vs);  // pairs 0-7
        const __m128i cbcr1 = _mm_unpackhi_epi8(us, vs);  // pairs 8-15
        const __m128i y0 = Load(y + 2 * k), y1 = Load(y + 2 * k + 16);
        uint8_t *o = out + 4 * k;
        Store(o, _mm_unpacklo_epi8(cbcr0, y0));
        Store(o + 16, _mm_unpackhi_epi8(cbcr0, y0));
        Store(o + 32, _mm_unpacklo_epi8(cbcr1, y1));
        Store(o + 48, _mm_unpackhi_epi8(cbcr1, y1));
    }
    return k;
}

}  // namespace

void PackRowPairSse2(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                     const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs) {
    const size_t k = PackRowStepsSse2(yTop, u, v, top, pairs);
    PackRowStepsSse2(yBottom, u, v, bottom, pairs);
    PackRowPairPlain(yTop + 2 * k, yBottom + 2 * k, u + k, v + k, top + 4 * k, bottom + 4 * k,
                     pairs - k);
}

}  // namespace pixel_layout

#endif  // __SSE2__
