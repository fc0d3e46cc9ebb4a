// A finished movie file copied with its movie atom ('moov') before the media
// data, as a flattened movie with its movie resource first is laid out: the
// file type atom stays first, the movie atom follows it, then every other
// atom in its order. The chunk offsets of the sample tables move with the
// data; a table of 32-bit offsets that would no longer hold them becomes a
// table of 64-bit ones ('stco' to 'co64').
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml {

// Writes `source`'s movie, movie atom first, to `destination` (created or
// replaced). noErr, or why not: a source without one movie atom is badFormat.
OSErr CopyMovieResourceFirst(const std::string &source, const std::string &destination);

// The movie atom `moov` (whole, header included) with every chunk offset
// moved by `shift` bytes; 32-bit tables promoted to 64 bits where needed.
// False when the atom's tables cannot be read.
bool ShiftChunkOffsets(const std::vector<uint8_t> &moov, uint64_t shift,
                       std::vector<uint8_t> *shifted);

}  // namespace qtml
