// Exact conversions between counts of sound frames and a sound media's time,
// for a rate given in 16.16 fixed point.
#pragma once

#include <stdint.h>

namespace qtreader {

// Media time of `frames` sound frames at `rate`, counted at `timeScale`
// units per second, rounded down; INT32_MAX when it does not fit.
inline int32_t MediaTimeOfFrames(uint64_t frames, int32_t timeScale, uint32_t rate) {
    if (timeScale <= 0 || rate == 0) return 0;
    const uint64_t scaled = frames * uint64_t(timeScale);
    const uint64_t whole = scaled / rate, rest = scaled % rate;
    const uint64_t time = whole * 65536 + (rest * 65536) / rate;
    return time > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(time);
}

// Sound frames at `rate` that start at or before media time `time`: the
// inverse of MediaTimeOfFrames, rounded down as well.
inline uint64_t FramesOfMediaTime(int64_t time, int32_t timeScale, uint32_t rate) {
    if (timeScale <= 0 || rate == 0 || time <= 0) return 0;
    const unsigned __int128 scaled = (unsigned __int128)uint64_t(time) * rate;
    return uint64_t(scaled / ((unsigned __int128)uint64_t(timeScale) * 65536));
}

}  // namespace qtreader
