// Exact conversions between counts of sound frames and a sound media's time,
// for a rate given in 16.16 fixed point (64 bits wide, so that rates above
// 65535 Hz fit too).
#pragma once

#include "reader/time_rescale.h"

#include <stdint.h>

namespace qtreader {

// Media time of `frames` sound frames at `rate`, counted at `timeScale`
// units per second, rounded down.
inline int64_t MediaTimeOfFrames(uint64_t frames, int32_t timeScale, uint64_t rate) {
    const int64_t count = frames > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(frames);
    const int64_t bigRate = rate > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(rate);
    return qttime::Rescale(count, int64_t(timeScale) * 65536, bigRate,
                           qttime::Rounding::TowardMinusInfinity);
}

// Sound frames at `rate` that start at or before media time `time`: the
// inverse of MediaTimeOfFrames, rounded down as well.
inline uint64_t FramesOfMediaTime(int64_t time, int32_t timeScale, uint64_t rate) {
    if (time <= 0) return 0;
    const int64_t bigRate = rate > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(rate);
    return uint64_t(qttime::Rescale(time, bigRate, int64_t(timeScale) * 65536,
                                    qttime::Rounding::TowardMinusInfinity));
}

// The 16.16 rate of sound delivered at `deliveredRate` Hz whose description
// states `describedRate`: the described one keeps its fraction of a hertz.
inline uint64_t FixedRate(uint32_t deliveredRate, uint32_t describedRate) {
    return deliveredRate > 0xFFFF ? uint64_t(deliveredRate) << 16 : uint64_t(describedRate);
}

}  // namespace qtreader
