// The QuickTime services' one time arithmetic, against the table the
// module's is tested with: each rounding, exact through 128 bits, saturated
// beyond 64.
#include "platform/qtml/time_rescale.h"
#include "tests/common/fixtures/rescale_cases.h"

#include <gtest/gtest.h>

namespace {

using qtml::Rescale;
using qtml::Rounding;

TEST(ServicesTimeRescale, EachRoundingAtZeroNegativeTimesTheEndsOf64BitsAndExtremeScales) {
    for (const rescaletest::RescaleCase &c : rescaletest::kRescaleCases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::TowardMinusInfinity), c.down);
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::TowardZero), c.zero);
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::Nearest), c.nearest);
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::TowardPlusInfinity), c.up);
    }
}

}  // namespace
