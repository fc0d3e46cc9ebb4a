// What a sound converter of this platform may tell beyond QuickTime 7's.
// QuickTime 7's converters know neither selector (they answer
// siUnknownInfoType); the reader asks once whether the converter tells
// restarts (BeginAudio) and works without them when it does not.
#pragma once

#include "quicktime/QuickTime.h"

namespace qtreader {

// How many of the source buffers handed in since the converter (re)began
// gave no sound before the first that did (an int32_t; -1 until sound came):
// a decoder that overlaps each packet with the one before (Vorbis) gives
// nothing for the first packet after a restart.
constexpr OSType kSilentLeadingSourceBuffers = QT_FOURCC('s', 'l', 's', 'b');
// How many packets before the one holding a time the decoder needs to give
// that time's sound after a restart (an int32_t; 1 for Vorbis).
constexpr OSType kRestartPrerollPackets = QT_FOURCC('r', 'p', 'r', 'p');

}  // namespace qtreader
