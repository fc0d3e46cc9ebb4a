// The module's one time arithmetic: a time counted in one scale, counted in
// another (movie and media time scales, microseconds, 16.16 sound rates).
#pragma once

#include <stdint.h>

namespace qttime {

// The host's clock: microseconds.
constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Which way a result that falls between two units goes. Nearest takes a
// half away from zero.
enum class Rounding { TowardMinusInfinity, TowardZero, Nearest, TowardPlusInfinity };

// value x multiplier / divisor, exact (the product is held in 128 bits) and
// rounded as asked. A result beyond 64 bits is the nearest 64-bit value
// (saturated). Scales are positive: a multiplier or divisor that is not has
// no time in it, and the result is 0.
inline int64_t Rescale(int64_t value, int64_t multiplier, int64_t divisor, Rounding rounding) {
    if (multiplier <= 0 || divisor <= 0) return 0;
    const __int128 product = (__int128)value * multiplier;
    __int128 quotient = product / divisor;
    const __int128 remainder = product % divisor;  // takes the product's sign
    if (remainder != 0) {
        switch (rounding) {
        case Rounding::TowardMinusInfinity:
            if (remainder < 0) --quotient;
            break;
        case Rounding::TowardZero: break;
        case Rounding::Nearest:
            if (remainder > 0 && 2 * remainder >= divisor) ++quotient;
            if (remainder < 0 && -2 * remainder >= divisor) --quotient;
            break;
        case Rounding::TowardPlusInfinity:
            if (remainder > 0) ++quotient;
            break;
        }
    }
    if (quotient > INT64_MAX) return INT64_MAX;
    if (quotient < INT64_MIN) return INT64_MIN;
    return int64_t(quotient);
}

// A 64-bit time in a 32-bit QuickTime time value, saturated.
inline int32_t ClampToTimeValue(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace qttime
