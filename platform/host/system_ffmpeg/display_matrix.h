// Display matrices (FFmpeg's layout: a b u / c d v / x y w, 16.16 and 2.30
// fixed point) as ffprobe describes them.
#pragma once

#include <cstdint>
#include <string>

namespace sysav {

// Whether the matrix turns or mirrors the pictures: it is neither all zeros
// (none given) nor the identity.
bool DisplayMatrixTransforms(const int32_t matrix[9]);

// The rotation ffprobe reports for the matrix, in degrees, cut to a whole
// number as it prints it; 0 for a matrix that gives none.
long long DisplayRotationDegrees(const int32_t matrix[9]);

// The rotation as ffmpeg's stream summary gives it ("90.00").
std::string DisplayRotationText(const int32_t matrix[9]);

// Whether the matrix turns the pictures a quarter (or three): their stored
// width is the height shown.
bool DisplayMatrixTurnsSideways(const int32_t matrix[9]);

// ffprobe's `displaymatrix` text: a line break, then each row as its
// number in eight hex digits and its three values.
std::string DisplayMatrixText(const int32_t matrix[9]);

}  // namespace sysav
