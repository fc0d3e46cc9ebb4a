// The 4x4 transform of Sorenson Video 3 (basis 13, 17, 7: orthogonal rows of
// equal norm 26), its DC transforms, and quantisation.
//
// The inverse side is the decoder's arithmetic to the bit (intermediate
// values held in 16 bits between the passes, products wrapping in 32 bits,
// the same rounding and clipping), so that the encoder's pictures are the
// decoder's. The forward side is the encoder's own choice and only has to be
// close.
#pragma once

#include <cstdint>

namespace qtml::svq3 {

// How a block's DC reaches the pixels in the inverse transform.
enum class DcPath {
    InBlock,  // coefficient 0 of the block (inter, intra 4x4)
    Luma16,   // from the intra 16x16 DC transform
    Chroma,   // from the chroma DC transform
};

// Adds the inverse transform of `block` (coefficients at x + 4 * y, scaled
// as the dequantiser leaves them: levels, or for the DC paths the DC
// transform's output in coefficient 0) to the 4x4 pixels at `dst`, and
// clears `block`.
void AddInverse(uint8_t *dst, int stride, int16_t block[16], int quantiser, DcPath dc);

// The 16 block DCs (block x + 4 * y of the macroblock) of intra 16x16
// levels (frequency x + 4 * y).
void InverseLumaDc(const int16_t levels[16], int quantiser, int16_t dc[16]);
// The four block DCs (top left, top right, bottom left, bottom right) of a
// chroma plane's DC levels.
void InverseChromaDc(const int16_t levels[4], int16_t dc[4]);

// Forward 4x4 transform of a residual (x + 4 * y) into unscaled
// coefficients (26^2 times an orthonormal transform).
void Forward4x4(const int16_t residual[16], int32_t coefficients[16]);

// Quantisation of the forward transforms: the part of a step (in 1/256)
// added before magnitudes round down. Below a half, small coefficients fall
// to zero more often than plain rounding has them; the defaults gave the
// smallest files at equal quality on the test sources.
struct Quantiser {
    explicit Quantiser(int quantiser, int roundingIntra = 110, int roundingInter = 85);
    int quantiser;
    int64_t scale;      // 2^32 / step for Forward4x4 coefficients
    int64_t lumaDcScale;   // for the transform of intra 16x16 block sums
    int64_t chromaDcScale;  // for the 2x2 transform of chroma block sums
    int64_t roundIntra, roundInter;  // offsets in 2^32 of a step
};

// Level of a coefficient from `scale` and a rounding offset.
inline int QuantiseLevel(int64_t value, int64_t scale, int64_t rounding) {
    const int64_t magnitude = ((value < 0 ? -value : value) * scale + rounding) >> 32;
    return int(value < 0 ? -magnitude : magnitude);
}

// Quantises the transform of `residual` (a block of the given chroma or
// luma quantiser) into `levels` (x + 4 * y); coefficient 0 too unless
// `skipDc`. The number of non-zero levels.
int QuantiseBlock(const int16_t residual[16], const Quantiser &q, bool intra, bool skipDc,
                  int16_t levels[16], int32_t *dcCoefficient = nullptr);

// The DC levels of an intra 16x16 macroblock from the sums of its 16
// residual blocks (x + 4 * y).
void QuantiseLumaDc(const int32_t sums[16], const Quantiser &q, int16_t levels[16]);
// The DC levels of a chroma plane from the sums of its four residual blocks.
void QuantiseChromaDc(const int32_t sums[4], const Quantiser &q, bool intra, int16_t levels[4]);

}  // namespace qtml::svq3
