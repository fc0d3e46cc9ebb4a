// One table of times to convert between scales, for the module's and the
// QuickTime services' rescale helpers alike: value x multiplier / divisor
// rounded each of the four ways, at 0, negative times, the ends of 64 bits,
// a scale of 1 and of 2^31 - 1, and scales that are no scales.
#pragma once

#include <cstdint>
#include <ostream>

namespace rescaletest {

constexpr int64_t kScaleMax = 2147483647;  // 2^31 - 1, the largest time scale

struct RescaleCase {
    int64_t value, multiplier, divisor;
    // Rounded toward minus infinity, toward zero, to the nearest (halves
    // away from zero) and toward plus infinity.
    int64_t down, zero, nearest, up;

    friend std::ostream &operator<<(std::ostream &out, const RescaleCase &c) {
        return out << c.value << " x " << c.multiplier << " / " << c.divisor;
    }
};

constexpr RescaleCase kRescaleCases[] = {
    {0, 1000000, 600, 0, 0, 0, 0},
    {0, 1, kScaleMax, 0, 0, 0, 0},
    // A third and two thirds of a unit, both signs.
    {1, 1000000, 3, 333333, 333333, 333333, 333334},
    {2, 1000000, 3, 666666, 666666, 666667, 666667},
    {-1, 1000000, 3, -333334, -333333, -333333, -333333},
    {-2, 1000000, 3, -666667, -666666, -666667, -666666},
    // Halves go away from zero.
    {1, 1, 2, 0, 0, 1, 1},
    {-1, 1, 2, -1, 0, -1, 0},
    {3, 300, 600, 1, 1, 2, 2},
    // A time scale of 1, either way.
    {7, 1000000, 1, 7000000, 7000000, 7000000, 7000000},
    {5, 1, 1000000, 0, 0, 0, 1},
    {-5, 1, 1000000, -1, 0, 0, 0},
    // The largest time scale.
    {kScaleMax, 1000000, kScaleMax, 1000000, 1000000, 1000000, 1000000},
    {1, 1000000, kScaleMax, 0, 0, 0, 1},
    {-1, 1000000, kScaleMax, -1, 0, 0, 0},
    {kScaleMax, kScaleMax, 1, 4611686014132420609, 4611686014132420609, 4611686014132420609,
     4611686014132420609},
    {1073741823, 1, kScaleMax, 0, 0, 0, 1},  // just under a half
    {1073741824, 1, kScaleMax, 0, 0, 1, 1},  // just over
    // 10000 s counted in nanoseconds, in microseconds: the product passes
    // 64 bits, the result does not.
    {10000000000000, 1000000, 1000000000, 10000000000, 10000000000, 10000000000, 10000000000},
    // The ends of 64 bits: exact through 128 bits, saturated beyond.
    {INT64_MAX, kScaleMax, kScaleMax, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
    {INT64_MIN, kScaleMax, kScaleMax, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},
    {INT64_MIN, 1, 1, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},
    {INT64_MAX, 2, 3, 6148914691236517204, 6148914691236517204, 6148914691236517205,
     6148914691236517205},
    {INT64_MAX, 1, 1000000, 9223372036854, 9223372036854, 9223372036855, 9223372036855},
    {INT64_MIN, 1, 1000000, -9223372036855, -9223372036854, -9223372036855, -9223372036854},
    {INT64_MAX, 1000000, 1, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
    {INT64_MIN, 1000000, 1, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},
    {INT64_MAX / 2 + 1, 2, 1, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},  // one past the end
    {INT64_MIN / 2, 2, 1, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN},      // just the end
    // A scale that is not positive has no time in it.
    {100, 0, 600, 0, 0, 0, 0},
    {100, 600, 0, 0, 0, 0, 0},
    {100, -600, 600, 0, 0, 0, 0},
    {INT64_MIN, 1, -1, 0, 0, 0, 0},
};

}  // namespace rescaletest
