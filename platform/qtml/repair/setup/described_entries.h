// Sample description entries written anew, for tracks of a broken file
// that describes itself (no reference gives them): QuickTime's picture and
// version 0 sound descriptions.
#pragma once

#include "platform/qtml/repair/formats/pcm_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

// A picture description of `format` with the extensions given (whole atoms).
std::vector<uint8_t> PictureEntry(uint32_t format, int width, int height, const std::string &compressorName,
                                  const std::vector<uint8_t> &extensions);

// A sound description of uncompressed sound in `layout`.
std::vector<uint8_t> PcmEntry(const PcmLayout &layout);

}  // namespace qtml::repair
