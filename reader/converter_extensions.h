// What a sound converter of this platform may tell beyond QuickTime 7's.
// QuickTime 7's converters know none of these selectors (they answer
// siUnknownInfoType); the reader asks once whether the converter tells
// restarts and pieces (BeginAudio) and works without them when it does not.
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

// Which source buffers the sound of the last SoundConverterFillBuffer came
// from, piece by piece: the caller hands a SourcePieces record with room for
// `capacity` pieces; the converter fills `count` of them, in the order of
// its output, or sets `count` to -1 when it cannot tell (it resampled the
// sound, or it has more pieces than there is room for).
constexpr OSType kSourcePieces = QT_FOURCC('s', 'o', 'p', 'k');

struct SourcePiece {
    int32_t sourceBuffer;  // which buffer handed in since the converter (re)began, from 0
    int32_t frames;        // of the output, in this piece
    int32_t offset;        // of that buffer's decoded sound, given before this piece
    int32_t total;         // of that buffer's decoded sound, in all (one packet's)
    int32_t skipped;       // frames the decoder left out before it (the priming)
};
struct SourcePieces {
    int32_t capacity;
    int32_t count;
    SourcePiece *pieces;
};

}  // namespace qtreader
