// Intra prediction as the decoder forms it, from the pixels above and to the
// left of the block in the same picture (`dst` points at the block, within a
// picture whose neighbouring pixels are in place).
#pragma once

#include <cstdint>

namespace qtml::svq3 {

// What the edge of the picture leaves of a block's neighbours.
struct Neighbours {
    bool top;
    bool left;
};

// 4x4: one of the five Intra4Mode values. DC uses what is there (both, the
// top or the left row, or 128); the others need the neighbours they read.
void Predict4x4(uint8_t *dst, int stride, int mode, Neighbours n);

// 16x16: one of the Intra16Mode values, DC as for 4x4.
void Predict16x16(uint8_t *dst, int stride, int mode, Neighbours n);

// 8x8 chroma: always the DC prediction, per 4x4 quarter.
void PredictChromaDc(uint8_t *dst, int stride, Neighbours n);

}  // namespace qtml::svq3
