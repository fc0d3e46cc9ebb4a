#include "platform/qtml/compression/standard_compression_convert_avx2.h"

// Only x86 compilers know AVX2; elsewhere the plain loops do all the work.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qtml {
namespace {

#define QTML_AVX2 __attribute__((target("avx2")))

// Video range to full range in 16-bit lanes, as range_detail::Stretch does it:
// d = clamp(v, 16, top) - 16, then d + (((d << 8) * multiplier >> 16) + bias >> shift).
QTML_AVX2 inline __m256i Stretch(__m256i v, int top, int multiplier, int bias, int shift) {
    const __m256i d = _mm256_sub_epi16(
        _mm256_min_epu16(_mm256_max_epu16(v, _mm256_set1_epi16(16)), _mm256_set1_epi16(short(top))),
        _mm256_set1_epi16(16));
    const __m256i high = _mm256_mulhi_epu16(_mm256_slli_epi16(d, 8), _mm256_set1_epi16(short(multiplier)));
    const __m256i step = _mm256_srl_epi16(_mm256_add_epi16(high, _mm256_set1_epi16(short(bias))),
                                          _mm_cvtsi32_si128(shift));
    return _mm256_add_epi16(d, step);
}

QTML_AVX2 inline __m256i Luma(__m256i y, bool fullRange) {
    return fullRange ? Stretch(y, 235, 1347, 16, 5) : y;
}

QTML_AVX2 inline __m256i Chroma(__m256i c, bool fullRange) {
    return fullRange ? Stretch(c, 240, 9070, 255, 8) : c;
}

// Sixteen 16-bit lanes of `a`, then of `b`, as 32 bytes in order.
QTML_AVX2 inline __m256i Bytes(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// The low halves (or, shifted, the high halves) of the 32-bit lanes of a
// and b, as 16 bytes in order.
QTML_AVX2 inline __m128i HalfBytes(__m256i a, __m256i b) {
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8);
    return _mm256_castsi256_si128(bytes);
}

}  // namespace

QTML_AVX2 void Convert2vuyPairsAvx2(const uint8_t *top, const uint8_t *bottom, int pixels,
                                    bool fullRange, uint8_t *lumaTop, uint8_t *lumaBottom,
                                    uint8_t *cb, uint8_t *cr) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i lowWord = _mm256_set1_epi32(0x0000FFFF);
    for (int x = 0; x < pixels; x += 32) {
        // 16 pixels a vector: Cb Y Cr Y ...
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + 2 * x));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + 2 * x + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bottom + 2 * x));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bottom + 2 * x + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(lumaTop + x),
                            Bytes(Luma(_mm256_srli_epi16(t0, 8), fullRange),
                                  Luma(_mm256_srli_epi16(t1, 8), fullRange)));
        if (lumaBottom)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(lumaBottom + x),
                                Bytes(Luma(_mm256_srli_epi16(b0, 8), fullRange),
                                      Luma(_mm256_srli_epi16(b1, 8), fullRange)));
        // Cb and Cr alternate in the 16-bit lanes: each 32-bit lane is one pair's.
        const __m256i c0 = Chroma(
            _mm256_avg_epu16(_mm256_and_si256(t0, low), _mm256_and_si256(b0, low)), fullRange);
        const __m256i c1 = Chroma(
            _mm256_avg_epu16(_mm256_and_si256(t1, low), _mm256_and_si256(b1, low)), fullRange);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cb + x / 2),
                         HalfBytes(_mm256_and_si256(c0, lowWord), _mm256_and_si256(c1, lowWord)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cr + x / 2),
                         HalfBytes(_mm256_srli_epi32(c0, 16), _mm256_srli_epi32(c1, 16)));
    }
}

}  // namespace qtml

#else

namespace qtml {

void Convert2vuyPairsAvx2(const uint8_t *, const uint8_t *, int, bool, uint8_t *, uint8_t *,
                          uint8_t *, uint8_t *) {}

}  // namespace qtml

#endif
