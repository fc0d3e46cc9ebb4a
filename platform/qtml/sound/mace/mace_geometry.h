// The packet geometry of MACE sound, as QuickTime describes it: a packet
// holds six samples of one channel, in two bytes (3:1) or one (6:1); a frame
// is one packet for every channel. What GetCompressionInfo reports, what the
// encoder writes and what the written movie's sound description says.
#pragma once

#include "quicktime/Sound.h"

#include <cstdint>

namespace qtml::mace {

constexpr int kSamplesPerPacket = 6;

// Bytes of one channel's packet of `format`; 0 when it is not MACE.
constexpr int BytesPerPacket(OSType format) {
    return format == kMACE3Compression ? 2 : format == kMACE6Compression ? 1 : 0;
}

}  // namespace qtml::mace
