// The QuickTime services' one time arithmetic: a time counted in one scale,
// counted in another (stream ticks, media and movie time scales,
// microseconds).
#pragma once

#include <cstdint>

namespace qtml {

// Which way a result that falls between two units goes. Nearest takes a
// half away from zero, as libavutil's av_rescale does.
enum class Rounding { TowardMinusInfinity, TowardZero, Nearest, TowardPlusInfinity };

// value x multiplier / divisor, exact (the product is held in 128 bits) and
// rounded as asked. A result beyond 64 bits is the nearest 64-bit value
// (saturated). Scales are positive: a multiplier or divisor that is not has
// no time in it, and the result is 0.
int64_t Rescale(int64_t value, int64_t multiplier, int64_t divisor, Rounding rounding);

}  // namespace qtml
