// Finding the exact output frame rate when the source gives only
// microsecond timestamps.
#pragma once

#include "platform/host/mediahost/timing/cfr_scheduler.h"

#include <cstdint>
#include <vector>

namespace mediahost {

// From the median spacing of the pictures' timestamps (in any order), snapped
// to n/1 or n*1000/1001 when within rounding of the microsecond clock, else
// to a multiple of 1/1000. Invalid with fewer than two distinct timestamps.
FrameRate EstimateFrameRate(std::vector<int64_t> pts_us);

// The rate ffmpeg converts a stream to, from the two rates its reader
// gives: the base rate, unless that is a clock's (above 210 frames a
// second) where the average is a plausible frame rate (below 70): then the
// average, as libavformat guesses it.
FrameRate GuessedFrameRate(FrameRate base, FrameRate average);

// A rate in frames per second, snapped as above.
FrameRate SnapFrameRate(double fps);

// Whether the pictures' timestamps (in any order) keep a valid `rate` on
// average, within the rounding of a millisecond container clock: a declared
// rate that is the pictures' own, not a clock's.
bool PicturesKeepRate(std::vector<int64_t> pts_us, FrameRate rate);

}  // namespace mediahost
