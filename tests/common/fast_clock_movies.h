// Movies whose media clock ticks so fast that their times pass 2^31 units
// within seconds: made with ffmpeg, then their sound media's time scale and
// sample durations multiplied in place.
#pragma once

#include <cstdint>
#include <string>

namespace fastclock {

// Units per sound frame in FastSoundClockMovie.
constexpr int64_t kUnitsPerFrame = 20000;

// 3 s of 440 Hz at 48 kHz, mono Apple Lossless, alone in a QuickTime movie
// whose sound media counts 960,000,000 units a second (kUnitsPerFrame per
// frame): its times pass 2^31 at 2.24 s and end at 2,880,000,000.
std::string FastSoundClockMovie();

}  // namespace fastclock
