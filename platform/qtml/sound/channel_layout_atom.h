// The 'chan' extension of sound descriptions: which loudspeaker each channel
// feeds. Its payload is laid out as in a file: a version byte and three flag
// bytes, then the layout's tag, bitmap and description count and its
// channel descriptions (label, flags, three coordinates), all big-endian.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>
#include <vector>

namespace qtml {

constexpr OSType kChannelLayoutAtom = QT_FOURCC('c', 'h', 'a', 'n');

// The payload for channels in FFmpeg's native order with this speaker mask
// (WAVE's bits), as a channel bitmap; empty when the mask is none that a
// bitmap holds.
std::vector<uint8_t> ChannelLayoutPayload(uint64_t nativeMask);

// The layout a payload gives, in the machine's byte order: the bytes of an
// AudioChannelLayout with as many descriptions as it counts. False when the
// payload is too short for what it counts.
bool ParseChannelLayoutPayload(const std::vector<uint8_t> &payload, std::vector<uint8_t> &layout);

}  // namespace qtml
