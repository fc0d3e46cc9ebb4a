#include "platform/qtml/time_rescale.h"

namespace qtml {
namespace {

// The quotient of `product` / `divisor` rounded as asked, in the width of
// `Wide`: 64 bits where the product fits them (a long movie's tables are
// rescaled sample by sample, and 128-bit division costs several times
// more), else 128.
template <typename Wide>
Wide Rounded(Wide product, Wide divisor, Rounding rounding) {
    Wide quotient = product / divisor;
    const Wide remainder = product % divisor;  // has the product's sign
    if (remainder != 0) {
        const bool negative = remainder < 0;
        const Wide magnitude = negative ? -remainder : remainder;
        switch (rounding) {
        case Rounding::TowardMinusInfinity: quotient -= negative ? 1 : 0; break;
        case Rounding::TowardZero: break;
        case Rounding::Nearest:
            // Twice the remainder at least the divisor, without doubling it.
            if (magnitude >= divisor - magnitude) quotient += negative ? -1 : 1;
            break;
        case Rounding::TowardPlusInfinity: quotient += negative ? 0 : 1; break;
        }
    }
    return quotient;
}

}  // namespace

int64_t Rescale(int64_t value, int64_t multiplier, int64_t divisor, Rounding rounding) {
    if (multiplier <= 0 || divisor <= 0) return 0;
    int64_t product = 0;
    // A quotient of a 64-bit product cannot pass 64 bits (the divisor is at
    // least 1), except INT64_MIN / 1 rounded, which stays in range too.
    if (!__builtin_mul_overflow(value, multiplier, &product)) return Rounded(product, divisor, rounding);
    const __int128 quotient = Rounded<__int128>(static_cast<__int128>(value) * multiplier, divisor, rounding);
    if (quotient > INT64_MAX) return INT64_MAX;
    if (quotient < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(quotient);
}

}  // namespace qtml
