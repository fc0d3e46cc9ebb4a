// The colours of a video media's pictures, from its sample description.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>

// The primaries, transfer function and matrix of the first sample
// description's 'colr' extension of type 'nclc'; each 2 (not known) when
// the description has none.
constexpr uint16_t kColorNotKnown = 2;
void ReadColorInfo(Media media, uint16_t *primaries, uint16_t *transfer, uint16_t *matrix);
