// The video timing the writer is given for a host frame rate.
#pragma once

#include <cstdint>

struct QTFrameTiming {
    int32_t frameDuration;  // 0: the rate cannot be written
    int32_t timeScale;
};

// Timing for a frame rate of rateNum / rateDen frames per second (the host
// codec context's time_base). Rates whose frames last a whole number of
// 1/600 s keep the movie-wide time scale of 600; for other rates (29.97,
// 23.976, 59.94 ...) a scale of 600 would truncate every frame and let the
// pictures drift against the sound, so the reduced rate itself becomes the
// time scale: 30000/1001 gives frames of 1001 in a scale of 30000. A rate
// numerator of 0 means 25 units of 600.
QTFrameTiming qt_writer_frame_timing(int32_t rateNum, int32_t rateDen);
