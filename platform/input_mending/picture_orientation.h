// How a track's display matrix turns or mirrors its pictures, as ffmpeg
// applies it by default: the quarter turns, the mirrorings and the two
// turns with a mirroring that a matrix of 0s and 1s can give. Other angles
// are drawn as stored.
#pragma once

#include <cstdint>

namespace avinput {

enum class Orientation {
    Upright,
    Clockwise,       // a quarter turn to the right
    HalfTurn,
    Anticlockwise,   // a quarter turn to the left
    MirroredLeftRight,
    MirroredUpDown,
    Transposed,      // rows become columns: a left turn, then upside down
    AntiTransposed,  // a right turn, then upside down
};

// The orientation of a display matrix (libavutil's nine 32-bit values);
// Upright without one.
Orientation OrientationOf(const int32_t *matrix);

// Whether the pictures come out with width and height exchanged.
bool Sideways(Orientation orientation);

// Where the pixel at row `r`, column `c` of a `w` x `h` plane goes.
void OrientedPosition(Orientation orientation, int r, int c, int w, int h, int *row, int *column);

// Turns or mirrors one 8-bit `w` x `h` plane into `dst`, whose size is
// `h` x `w` when the orientation is sideways.
void OrientPlane(const uint8_t *src, int srcStride, int w, int h, uint8_t *dst, int dstStride,
                 Orientation orientation);

}  // namespace avinput
