// Motion search for a 16x16 macroblock: whole pixels from a few predicted
// starting points by shrinking diamonds, then half- and third-pel
// refinement around the best; each position costs its sum of absolute
// differences plus lambda times the bits of its vector.
#pragma once

#include "platform/qtml/svq3/motion_compensation.h"

#include <cstdint>

namespace qtml::svq3 {

// A vector in sixths of a pixel, the unit every precision divides.
struct Vector6 {
    int x = 0, y = 0;
};

// The code units of a precision per sixth of a pixel.
constexpr int SixthsPerUnit(Precision p) { return 6 / UnitsPerPixel(p); }

// The decoder's prediction for each precision, from the (clipped)
// prediction in sixths.
int PredictionInUnits(Precision p, int prediction6);

struct MotionSearch {
    const uint8_t *source;  // the macroblock's luma
    int sourceStride;
    const ReferencePlanes *reference;
    int x, y;               // the macroblock's position in pixels
    Vector6 prediction;     // clipped to the picture, as the decoder clips it
    const Vector6 *starts;  // further vectors worth starting from
    int startCount;
    int64_t lambda;         // per bit, in 1/256 of a unit of absolute difference
};

struct MotionResult {
    Precision precision = Precision::Whole;
    int mx = 0, my = 0;   // in units of the precision
    int64_t cost = 0;     // 256 x SAD + lambda x bits of the vector
};

MotionResult SearchMotion(const MotionSearch &search);

// Sum of absolute differences of two 16x16 blocks.
int Sad16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);

}  // namespace qtml::svq3
