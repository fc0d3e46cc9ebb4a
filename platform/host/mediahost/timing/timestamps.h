// Timestamp arithmetic without overflow.
#pragma once

#include <cstdint>

namespace mediahost {

// value x b / c, rounded to the nearest (halves away from zero); 0 when c is 0.
inline int64_t Rescale(int64_t value, int64_t b, int64_t c) {
    if (c == 0) return 0;
    __int128 product = static_cast<__int128>(value) * b;
    const __int128 half = (c < 0 ? -c : c) / 2;
    product += (product < 0) == (c < 0) ? half : -half;
    return static_cast<int64_t>(product / c);
}

}  // namespace mediahost
