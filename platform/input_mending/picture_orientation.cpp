/*
 * Reduces a display matrix to one of eight orientations and moves a plane's pixels to match.
 * OrientationOf picks the case from the rotation angle and the matrix's signs. Its result drives
 * Sideways, which tells a caller how to size the destination, and OrientPlane, which asks
 * OrientedPosition for the target of each source pixel. Nothing is kept between calls.
 */
#include "platform/input_mending/picture_orientation.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstddef>

namespace avinput {

Orientation OrientationOf(const int32_t *matrix) {
    if (!matrix) return Orientation::Upright;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise)) return Orientation::Upright;
    // Clockwise degrees in [0, 360), as ffmpeg reads the matrix.
    double degrees = -counterClockwise;
    // The 0.9 degree allowance keeps an angle just below zero near 0: -0.5 stays -0.5, while -90
    // becomes 270.
    degrees -= 360 * std::floor(degrees / 360 + 0.9 / 360);
    const auto near = [degrees](double d) { return std::fabs(degrees - d) < 1.0; };
    // The matrix's own signs tell a turn from a mirrored one.
    const bool cPositive = matrix[3] > 0, cNegative = matrix[3] < 0;
    const bool aNegative = matrix[0] < 0, dNegative = matrix[4] < 0;
    // The angle alone cannot show a mirroring: a matrix starting 0, 1, 0, 1, 0 and one starting 0,
    // 1, 0, -1, 0 both read as 90, the first being Transposed and the second Clockwise.
    if (near(90)) return cPositive ? Orientation::Transposed : Orientation::Clockwise;
    if (near(270)) return cNegative ? Orientation::AntiTransposed : Orientation::Anticlockwise;
    if (near(180)) {
        if (aNegative && dNegative) return Orientation::HalfTurn;
        if (aNegative) return Orientation::MirroredLeftRight;
        return dNegative ? Orientation::MirroredUpDown : Orientation::Upright;
    }
    if (near(0) || near(360)) return dNegative ? Orientation::MirroredUpDown : Orientation::Upright;
    return Orientation::Upright;
}

bool Sideways(Orientation orientation) {
    switch (orientation) {
    case Orientation::Clockwise:
    case Orientation::Anticlockwise:
    case Orientation::Transposed:
    case Orientation::AntiTransposed: return true;
    default: return false;
    }
}

void OrientedPosition(Orientation orientation, int r, int c, int w, int h, int *row, int *column) {
    switch (orientation) {
    case Orientation::Upright: *row = r, *column = c; break;
    // In a plane 4 wide and 2 high, the top-left pixel goes to row 0, column 1, the top right of a
    // result 2 wide.
    case Orientation::Clockwise: *row = c, *column = h - 1 - r; break;
    case Orientation::HalfTurn: *row = h - 1 - r, *column = w - 1 - c; break;
    case Orientation::Anticlockwise: *row = w - 1 - c, *column = r; break;
    case Orientation::MirroredLeftRight: *row = r, *column = w - 1 - c; break;
    case Orientation::MirroredUpDown: *row = h - 1 - r, *column = c; break;
    case Orientation::Transposed: *row = c, *column = r; break;
    case Orientation::AntiTransposed: *row = w - 1 - c, *column = h - 1 - r; break;
    }
}

// The planes must not overlap: a pixel written early may land where a source pixel is still to be
// read.
void OrientPlane(const uint8_t *src, int srcStride, int w, int h, uint8_t *dst, int dstStride,
                 Orientation orientation) {
    for (int r = 0; r < h; ++r) {
        const uint8_t *s = src + ptrdiff_t(r) * srcStride;
        for (int c = 0; c < w; ++c) {
            int dr, dc;
            OrientedPosition(orientation, r, c, w, h, &dr, &dc);
            dst[ptrdiff_t(dr) * dstStride + dc] = s[c];
        }
    }
}

}  // namespace avinput
