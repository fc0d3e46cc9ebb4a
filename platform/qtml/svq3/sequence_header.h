// What a decoder needs before the first picture: the 'SEQH' chunk that the
// sample description's 'SMI ' extension holds (the picture size, the vector
// precisions the pictures use, no reordered pictures), and the picture sizes
// it can describe.
#pragma once

#include <cstdint>
#include <vector>

namespace qtml::svq3 {

// Widths and heights from 1 to this: the header holds 12 bits each.
constexpr int kLargestDimension = 4095;

inline bool SizeAllowed(int width, int height) {
    return width >= 1 && height >= 1 && width <= kLargestDimension && height <= kLargestDimension;
}

// The 'SMI ' extension's payload: "SEQH", a 32-bit big-endian length, then
// the header's bits.
std::vector<uint8_t> SequenceHeaderAtom(int width, int height);

}  // namespace qtml::svq3
