// The 'esds' extension of 'mp4a' sound descriptions: the MPEG-4 elementary
// stream descriptor, laid out as in a file (a version byte and three flag
// bytes, then the ES descriptor), whose object type says which coding the
// sound is in (AAC, MP3, DTS, ...).
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>
#include <vector>

struct AVCodecParameters;

namespace qtml {

constexpr OSType kEsdsAtom = QT_FOURCC('e', 's', 'd', 's');

// The payload for sound of these parameters; empty when its coding has no
// MPEG-4 object type.
std::vector<uint8_t> EsdsPayload(const AVCodecParameters &par);

}  // namespace qtml
