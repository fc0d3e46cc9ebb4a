// One packet from what it is to carry: the tones chosen for it and the
// filter bank's coefficients of what the tones leave. The bytes are shared
// out in the order the decoders read: the tones, the levels, then the band
// coefficients from the lowest band up, as far as they reach; the bands
// past that play noise at their levels, which are set for that.
#pragma once

#include "platform/qtml/qdm2/stream_settings.h"
#include "platform/qtml/qdm2/tables.h"
#include "platform/qtml/qdm2/tone_coding.h"

#include <cstdint>
#include <vector>

namespace qtml::qdm2 {

using BandRows = float[kRows][kFilterBands];

// What the band coder gets wrong of each band of one channel's `rows`: the
// squared error of what the decoders play, each segment at the level the
// coder wants for it, the bands below `codedBands` coded in full and the
// rest played as noise (the channels of stereo sound taken one by one).
void BandErrors(const StreamSettings &settings, const BandRows &rows, int codedBands, double *errors);

// `codedBands` (may be null) receives the bands the coefficients reach.
std::vector<uint8_t> CodePacket(const StreamSettings &settings, const std::vector<CodedTone> &tones,
                                const BandRows *const *coefficients, int *codedBands = nullptr);

}  // namespace qtml::qdm2
