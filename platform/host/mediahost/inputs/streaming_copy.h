// A copy whose destination is not read again soon: it is written past the
// cache, so that it neither pushes out what is being worked on nor has to be
// read in before it is overwritten.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediahost {

void StreamingCopy(uint8_t *dst, const uint8_t *src, size_t bytes);

}  // namespace mediahost
