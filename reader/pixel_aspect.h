// The pixel aspect ratio of a video media, from its sample description.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>

// hSpacing:vSpacing of the first sample description's 'pasp' extension; both
// 0 when the description has none (the shape of the pixels is not known).
void ReadPixelAspect(Media media, uint32_t *hSpacing, uint32_t *vSpacing);
