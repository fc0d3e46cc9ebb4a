// Motion search for a block of a macroblock (16x16, 16x8, 8x16 or 8x8): whole
// pixels from a few predicted starting points, every position near the best
// of them and, for whole macroblocks, shrinking diamonds beyond; then half-
// and third-pel refinement around the best. Each position costs its sum of
// absolute differences plus lambda times the bits of its vector.
#pragma once

#include "platform/qtml/svq3/motion_compensation.h"

#include <cstdint>

namespace qtml::svq3 {

// The code units of a precision per sixth of a pixel.
constexpr int SixthsPerUnit(Precision p) { return 6 / UnitsPerPixel(p); }

// The decoder's prediction for each precision, from the (clipped)
// prediction in sixths.
int PredictionInUnits(Precision p, int prediction6);

struct MotionSearch {
    const uint8_t *source;  // the block's luma
    int sourceStride;
    const ReferencePlanes *reference;
    int x, y;               // the block's position in pixels
    int width = 16, height = 16;
    Vector6 prediction;     // clipped to the picture, as the decoder clips it
    const Vector6 *starts;  // further vectors worth starting from
    int startCount;
    int64_t lambda;         // per bit, in 1/256 of a unit of absolute difference
    int fullRange = 8;      // whole pixels searched every way around the best start
    bool diamonds = true;   // then follow the motion further
    // The precisions to refine in; Whole: both half- and third-pel.
    Precision only = Precision::Whole;
};

struct MotionResult {
    Precision precision = Precision::Whole;
    int mx = 0, my = 0;   // in units of the precision
    int64_t cost = 0;     // 256 x SAD + lambda x bits of the vector
};

MotionResult SearchMotion(const MotionSearch &search);

// Sum of absolute differences of two blocks of 16 or 8 pixels a row.
int Sad(const uint8_t *a, int aStride, const uint8_t *b, int bStride, int width, int height);

// Bits of a vector's code: the precision's prefix and both differences.
int VectorBits(Precision p, int mx, int my, const Vector6 &prediction);

}  // namespace qtml::svq3
