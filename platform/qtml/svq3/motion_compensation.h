// Motion-compensated prediction from the previous picture, as the decoder
// forms it: third-pel positions by the format's own 2x2 weights, half-pel
// ones by rounded averages, chroma at the luma vector's whole part halved
// (rounded away from the block's own position) with the luma's fraction,
// and positions outside the picture taken from its nearest edge.
#pragma once

#include <cstdint>

namespace qtml::svq3 {

// The precision of a macroblock's vector, as coded before its difference.
enum class Precision { Third = 1, Half = 2, Whole = 3 };

// A vector in sixths of a pixel, the unit every precision divides.
struct Vector6 {
    int x = 0, y = 0;
};

// Units of a vector component per pixel.
constexpr int UnitsPerPixel(Precision p) { return p == Precision::Third ? 3 : p == Precision::Half ? 2 : 1; }

// A picture of whole macroblocks with a border of replicated edge pixels
// wide enough for every vector the encoder codes.
struct ReferencePlanes {
    const uint8_t *luma, *cb, *cr;  // pixel (0, 0)
    int lumaStride, chromaStride;
    int width, height;  // luma, whole macroblocks
};

// The luma of a `width` x `height` block (16 or 8 each way) at (x, y)
// displaced by (mx, my) in units of `precision`, into `dst` with stride
// `dstStride`.
void PredictLuma(const ReferencePlanes &ref, int x, int y, int width, int height,
                 Precision precision, int mx, int my, uint8_t *dst, int dstStride);

// The whole prediction of such a block: its luma and the chroma at half its
// position and size.
void PredictBlock(const ReferencePlanes &ref, int x, int y, int width, int height,
                  Precision precision, int mx, int my, uint8_t *luma, int lumaStride, uint8_t *cb,
                  uint8_t *cr, int chromaStride);

}  // namespace qtml::svq3
