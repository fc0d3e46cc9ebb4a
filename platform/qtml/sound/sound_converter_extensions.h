// What this library's sound decompressors offer beyond QuickTime 7's, and a
// switch that makes them behave as QuickTime 7's (qtml_testing.h), so that
// callers' fallbacks can be tested.
//
// - An output rate of 0 keeps the source's own rate, also above the 65535 Hz
//   a 16.16 rate holds.
// - Two information selectors (SoundConverterGetInfo, an int32_t each) tell a
//   caller how a restart goes: 'slsb', how many of the source buffers handed
//   in since BeginConversion gave no sound before the first that did (-1
//   until sound came; a decoder that overlaps each packet with the one
//   before, Vorbis, gives nothing for the first packet after a restart);
//   'rprp', how many packets before the one holding a time the decoder needs
//   to give that time's sound after a restart (1 for Vorbis).
// - A third ('sopk', a SoundSourcePieces record the caller makes room in)
//   tells which source buffers the sound of the last FillBuffer came from,
//   piece by piece, so that a caller can time each packet's sound by the
//   packet's own time (see SoundSourcePieces).
//
// And one that this library's sound compressors take beyond QuickTime 7's:
// - 'cbrt' (SoundConverterSetInfo, a uint32_t): the bit rate to compress at,
//   bits per second, before the conversion begins. A compressor whose format
//   has a bit rate to choose (QDesign Music 2) takes the nearest it can
//   write; the others, and QuickTime 7's, answer siUnknownInfoType.
#pragma once

#include "quicktime/MacTypes.h"

namespace qtml {

constexpr OSType kSilentLeadingSourceBuffersSelector = QT_FOURCC('s', 'l', 's', 'b');
constexpr OSType kRestartPrerollPacketsSelector = QT_FOURCC('r', 'p', 'r', 'p');
constexpr OSType kCompressionBitRateSelector = QT_FOURCC('c', 'b', 'r', 't');
constexpr OSType kSourcePiecesSelector = QT_FOURCC('s', 'o', 'p', 'k');

// The answer to 'sopk': the sound the last FillBuffer wrote, in order, as
// pieces of the decoded frames it came from, in the caller's `pieces`.
// `count` is -1 when the converter cannot tell (its sound is resampled, or
// has more pieces than the caller made room for).
struct SoundSourcePiece {
    int32_t sourceBuffer;  // which buffer handed in since (re)beginning, from 0
    int32_t frames;        // of the output, in this piece
    int32_t offset;        // of the decoded frame's sound, given before this piece
    int32_t total;         // of the decoded frame's sound, in all
    int32_t skipped;       // frames the decoder left out before it (the priming)
};
struct SoundSourcePieces {
    int32_t capacity;          // the caller's: room in `pieces`
    int32_t count;             // pieces filled in
    SoundSourcePiece *pieces;  // the caller's
};

// Whether the converters behave as QuickTime 7's: no output rate of 0, no
// such selectors (siUnknownInfoType).
bool SoundConvertersAsQuickTime7();

}  // namespace qtml
