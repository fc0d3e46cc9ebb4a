// Small pixel and cost helpers shared by the macroblock coder's parts.
#pragma once

#include "platform/qtml/svq3/syntax.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qtml::svq3 {

inline int64_t SquaredError(const uint8_t *a, int aStride, const uint8_t *b, int bStride, int width,
                     int height) {
    int64_t sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d = a[y * aStride + x] - b[y * bStride + x];
            sum += d * d;
        }
    return sum;
}

// Residual of a 4x4 block, and the sum of its 16 values.
inline int32_t Residual4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride,
                    int16_t residual[16]) {
    int32_t sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            residual[4 * y + x] = int16_t(src[y * srcStride + x] - pred[y * predStride + x]);
            sum += residual[4 * y + x];
        }
    return sum;
}

inline bool AnyLevel(const int16_t *levels, int count) {
    for (int i = 0; i < count; ++i)
        if (levels[i]) return true;
    return false;
}

inline void Copy(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width, int height) {
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, size_t(width));
}

// Bits of the macroblock's whole syntax.
template <typename Choice>
int CountBits(const Choice &choice, bool keyPicture, int quantiser) {
    BitCounter counter;
    PutMacroblock(counter, choice, keyPicture, quantiser);
    return counter.bits;
}

}  // namespace qtml::svq3
