// The time scale of a movie made from a file: chosen from its tracks' media
// so that their times are exact in it, then made coarse enough for the
// movie's 32-bit times to hold the whole movie.
#pragma once

#include "platform/qtml/movies/file_movie.h"

#include <memory>
#include <vector>

namespace qtml {

// Movie times are those of the video media, so that every frame time is
// exact in both; several video media share the least common multiple of
// their scales when it fits. Other tracks' starts (a sound that begins after
// an empty edit) are kept exact too, by a finer multiple that fits, so that
// they are where the file puts them. Movies without video count in their
// sound's scale, or in 600ths of a second.
TimeScale ChooseMovieScale(const std::vector<std::unique_ptr<FileTrack>> &tracks);

// A movie's times are 32-bit: a scale fine enough to last longer than that
// (a 90 kHz clock past 6.6 hours, a 1 GHz one past 2.1 s) is made coarser,
// by the largest factor that keeps every time of its tracks' samples exact,
// and further (halving, no longer exact) when even that does not fit.
TimeScale FitMovieScale(TimeScale scale, const std::vector<std::unique_ptr<FileTrack>> &tracks,
                        int64_t fileDurationUs);

}  // namespace qtml
