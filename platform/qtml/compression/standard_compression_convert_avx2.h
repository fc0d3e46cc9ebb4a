// The row-pair step of the '2vuy' to planar 4:2:0 conversion, 32 pixels at a
// time with AVX2, for processors that have it (pixel_layout::CanRun says): the
// same arithmetic as the plain loops (averages rounded up, the 16-bit
// stretch), sample for sample.
#pragma once

#include <cstdint>

namespace qtml {

// Converts the first `pixels` pixels (a multiple of 32) of the row pair
// `top` / `bottom`: luma into lumaTop and, when given, lumaBottom; the
// pair's averaged chroma into cb and cr. `fullRange` stretches to JPEG's range.
void Convert2vuyPairsAvx2(const uint8_t *top, const uint8_t *bottom, int pixels, bool fullRange,
                          uint8_t *lumaTop, uint8_t *lumaBottom, uint8_t *cb, uint8_t *cr);

}  // namespace qtml
