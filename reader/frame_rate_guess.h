// The frame rate a reader reports for video whose frames do not all last the
// same: the lowest standard rate (or common step) on whose grid the first
// frames' times fall, found the way libavformat guesses a stream's
// r_frame_rate, so that both name the same rate for the same movie.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace qtreader {

struct GuessedRate {
    int64_t num = 0;
    int64_t den = 0;
};

// How many frame start times the guess looks at for a media clock of
// `timeScale` units per second: as many as libavformat reads before it stops
// looking (20 steps, 40 for clocks coarser than 1/2000 s), plus the first.
size_t FramesForRateGuess(int32_t timeScale);

// `starts` are the first frames' start times in media units, in the order
// they are read. `codecHasOwnClock` is true for formats whose stream clock is
// known to run finer than their frames (MPEG-4 part 2, H.264, HEVC, MPEG-2,
// GIF), for which even a coarse media clock is looked into. When no guess
// fits, the rate is the media clock itself (timeScale/1), as libavformat
// falls back to when it knows nothing better.
GuessedRate GuessFrameRate(const std::vector<int64_t> &starts, int32_t timeScale,
                           bool codecHasOwnClock);

}  // namespace qtreader
