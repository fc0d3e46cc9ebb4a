// What the band coder makes of one band over one level segment (16
// filter-bank rows): the level it wants there, and the squared error of what
// the decoders then play against the rows. The packet coder chooses its
// levels with it; the tone search asks it whether taking a tone out of a
// band leaves the band coder less to get wrong.
#pragma once

#include "platform/qtml/qdm2/band_levels.h"
#include "platform/qtml/qdm2/tables.h"

namespace qtml::qdm2 {

constexpr int kRowsPerSegment = kRows / kSegments;

// The level index the coder wants for `values` (kRowsPerSegment rows of
// `band`, coded with `method`, or played as the decoders' noise where the
// band's coefficients are not `coded`); kSilent for silence.
int WantedLevel(const float *values, int band, int method, bool coded);

// The squared error the decoders leave on `values` at that level: the
// quantization error of a coded band, and for a band played as noise, its
// energy and the noise's.
double SegmentError(const float *values, int band, int method, bool coded);

}  // namespace qtml::qdm2
