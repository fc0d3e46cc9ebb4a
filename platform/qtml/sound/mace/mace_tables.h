// The code books of MACE 3:1 and 6:1 sound. A byte holds three codes: the
// outer two choose among 8 steps of the wide book, the middle one among 4 of
// the narrow book. Codes below half the book are positive steps, the others
// mirror them as negative ones; each code also moves the channel's step index.
#pragma once

#include <cstdint>

namespace qtml::mace {

constexpr int kStepRows = 128;

extern const int16_t kWideSteps[kStepRows][4];
extern const int16_t kNarrowSteps[kStepRows][2];

// How far each code moves the step index (before its decay).
constexpr int16_t kWideIndexMoves[8] = {-13, 8, 76, 222, 222, 76, 8, -13};
constexpr int16_t kNarrowIndexMoves[4] = {-18, 140, 140, -18};

}  // namespace qtml::mace
