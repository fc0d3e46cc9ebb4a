// AVX2 row-pair kernels: 16 pixel pairs (64 '2vuy' bytes per row) a step.
// Compiled for AVX2 function by function, so the rest of the module keeps the
// project's flags; the dispatcher calls them only where the CPU has AVX2. The
// last pairs of a row, fewer than a step, go to the plain kernel.
#include "picture/PixelLayoutKernels.h"

#if defined(PIXEL_LAYOUT_HAS_AVX2)
#include <immintrin.h>

#define PIXEL_LAYOUT_AVX2 __attribute__((target("avx2")))

namespace pixel_layout {
namespace {

constexpr size_t kPairsPerStep = 16;

PIXEL_LAYOUT_AVX2 inline __m256i Load256(const uint8_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
PIXEL_LAYOUT_AVX2 inline void Store256(uint8_t *p, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
}
PIXEL_LAYOUT_AVX2 inline __m128i Load128(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
PIXEL_LAYOUT_AVX2 inline void Store128(uint8_t *p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
}

// Swaps the middle two 64-bit quarters of a register. Packs and unpacks work
// within 128-bit lanes: a pack leaves its result in quarter order 0, 2, 1, 3,
// which this restores; applied to the inputs of an unpack, it makes the
// unpack's result come out in order.
constexpr int kSwapMiddleQuarters = 0xD8;

// The luma (odd) bytes of 64 '2vuy' bytes, in order.
PIXEL_LAYOUT_AVX2 inline __m256i Luma(__m256i a, __m256i b) {
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    return _mm256_permute4x64_epi64(packed, kSwapMiddleQuarters);
}

// Truncated average of the chroma (even) bytes of two rows, as 16-bit lanes.
PIXEL_LAYOUT_AVX2 inline __m256i AverageChroma(__m256i top, __m256i bottom) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i sum = _mm256_add_epi16(_mm256_and_si256(top, low), _mm256_and_si256(bottom, low));
    return _mm256_srli_epi16(sum, 1);
}

}  // namespace

PIXEL_LAYOUT_AVX2
void UnpackRowPairAvx2(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                       uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    // The two lane-wise packs below leave 32-bit groups of four samples as
    // Cb 0-3, Cb 8-11, Cr 0-3, Cr 8-11, Cb 4-7, Cb 12-15, Cr 4-7, Cr 12-15 (by
    // pair); this index gathers Cb 0-15 into the low half, Cr 0-15 the high.
    const __m256i cbThenCr = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t k = 0;
    for (; k + kPairsPerStep <= pairs; k += kPairsPerStep) {
        const uint8_t *t = top + 4 * k;
        const uint8_t *b = bottom + 4 * k;
        const __m256i t0 = Load256(t), t1 = Load256(t + 32);
        const __m256i b0 = Load256(b), b1 = Load256(b + 32);

        Store256(yTop + 2 * k, Luma(t0, t1));
        Store256(yBottom + 2 * k, Luma(b0, b1));

        const __m256i cbcr =
            _mm256_packus_epi16(AverageChroma(t0, b0), AverageChroma(t1, b1));
        const __m256i split = _mm256_packus_epi16(_mm256_and_si256(cbcr, low),
                                                  _mm256_srli_epi16(cbcr, 8));
        const __m256i ordered = _mm256_permutevar8x32_epi32(split, cbThenCr);
        Store128(u + k, _mm256_castsi256_si128(ordered));
        Store128(v + k, _mm256_extracti128_si256(ordered, 1));
    }
    UnpackRowPairPlain(top + 4 * k, bottom + 4 * k, yTop + 2 * k, yBottom + 2 * k, u + k, v + k,
                       pairs - k);
}

namespace {

// Packs the whole steps of one row and returns the pairs done. The two rows of
// a pair are packed one after the other: two streams in flight fewer than
// packing both together, which measured faster.
PIXEL_LAYOUT_AVX2
size_t PackRowStepsAvx2(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out,
                        size_t pairs) {
    size_t k = 0;
    for (; k + kPairsPerStep <= pairs; k += kPairsPerStep) {
        // Cb, Cr of pairs 0-15 and the 32 luma bytes, each with quarters swapped.
        const __m128i us = Load128(u + k), vs = Load128(v + k);
        const __m256i cbcr = _mm256_permute4x64_epi64(
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(us, vs)),
                                    _mm_unpackhi_epi8(us, vs), 1),
            kSwapMiddleQuarters);
        const __m256i luma = _mm256_permute4x64_epi64(Load256(y + 2 * k), kSwapMiddleQuarters);
        Store256(out + 4 * k, _mm256_unpacklo_epi8(cbcr, luma));
        Store256(out + 4 * k + 32, _mm256_unpackhi_epi8(cbcr, luma));
    }
    return k;
}

}  // namespace

PIXEL_LAYOUT_AVX2
void PackRowPairAvx2(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                     const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs) {
    const size_t k = PackRowStepsAvx2(yTop, u, v, top, pairs);
    PackRowStepsAvx2(yBottom, u, v, bottom, pairs);
    PackRowPairPlain(yTop + 2 * k, yBottom + 2 * k, u + k, v + k, top + 4 * k, bottom + 4 * k,
                     pairs - k);
}

}  // namespace pixel_layout

#endif  // PIXEL_LAYOUT_HAS_AVX2
