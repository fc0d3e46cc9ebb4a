// Exact conversions between the time scales of a movie and its media.
#pragma once

#include <stdint.h>

namespace qtreader {

// `value` counted at `fromScale` units per second, counted at `toScale`,
// rounded to the nearest unit. The target scale comes first, as in
// value x toScale / fromScale; the QuickTime stand-in's RescaleTimeFromTo
// takes them the other way round. A scale that is not positive has no time in
// it: the result is 0.
inline int64_t RescaleTimeToFrom(int64_t value, int64_t toScale, int64_t fromScale) {
    if (toScale <= 0 || fromScale <= 0) return 0;
    // 128 bits: 64-bit times times a 32-bit scale do not overflow.
    const __int128 product = (__int128)value * toScale;
    const __int128 half = fromScale / 2;
    return int64_t(product >= 0 ? (product + half) / fromScale : -((-product + half) / fromScale));
}

inline int32_t ClampToTimeValue(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace qtreader
