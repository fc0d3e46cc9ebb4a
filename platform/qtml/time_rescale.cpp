#include "platform/qtml/time_rescale.h"

namespace qtml {

int64_t Rescale(int64_t value, int64_t multiplier, int64_t divisor, Rounding rounding) {
    if (multiplier <= 0 || divisor <= 0) return 0;
    const __int128 product = static_cast<__int128>(value) * multiplier;
    __int128 quotient = product / divisor;
    const __int128 remainder = product % divisor;  // has the product's sign
    if (remainder != 0) {
        const bool negative = remainder < 0;
        const __int128 twice = negative ? -2 * remainder : 2 * remainder;
        switch (rounding) {
        case Rounding::TowardMinusInfinity: quotient -= negative ? 1 : 0; break;
        case Rounding::TowardZero: break;
        case Rounding::Nearest:
            if (twice >= divisor) quotient += negative ? -1 : 1;
            break;
        case Rounding::TowardPlusInfinity: quotient += negative ? 0 : 1; break;
        }
    }
    if (quotient > INT64_MAX) return INT64_MAX;
    if (quotient < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(quotient);
}

}  // namespace qtml
