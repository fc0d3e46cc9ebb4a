// Writes the movie atom of a rebuilt movie: the reference's headers and
// descriptions with the new durations, and sample tables for the samples
// found (times, sizes, chunks and their offsets, sync samples).
#pragma once

#include "platform/qtml/repair/movie/rebuilt_movie.h"

#include <cstdint>
#include <vector>

namespace qtml::repair {

// The whole 'moov' atom, header included.
std::vector<uint8_t> WriteMovieAtom(const RebuiltMovie &movie);

// A track's duration on the movie's time line (movie units): its edits',
// else its media's.
int64_t TrackDuration(const RebuiltTrack &track, uint32_t movieTimeScale);

}  // namespace qtml::repair
