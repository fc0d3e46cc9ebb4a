// Video-range samples stretched to the full range JPEG stores: luma 16..235
// to 0..255, chroma 16..240 to 0..255 around 128, rounded to nearest and
// clamped, the values libswscale's own range conversion gives. Fixed-point
// arithmetic in 16 bits, exact for every sample value, rather than a table:
// the loops over rows then vectorise.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qtml {
namespace range_detail {

inline uint16_t MulHigh(uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) * b) >> 16); }

// d + d * (255 / (top - 16) - 1) for d = value - 16 clamped to the range, the
// second term in 16 bits as ((d * 256 * multiplier) / 65536 + bias) >> shift.
inline uint8_t Stretch(uint8_t value, uint16_t top, uint16_t multiplier, uint16_t bias,
                       int shift) {
    const uint16_t d = uint16_t(std::min<uint16_t>(std::max<uint16_t>(value, 16), top) - 16);
    return uint8_t(d + ((MulHigh(uint16_t(d << 8), multiplier) + bias) >> shift));
}

}  // namespace range_detail

// (value - 16) * 255 / 219
inline uint8_t FullRangeLuma(uint8_t value) {
    return range_detail::Stretch(value, 235, 1347, 16, 5);
}

// (value - 128) * 255 / 224 + 128
inline uint8_t FullRangeChroma(uint8_t value) {
    return range_detail::Stretch(value, 240, 9070, 255, 8);
}

}  // namespace qtml
