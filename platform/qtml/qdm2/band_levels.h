// The levels that scale every band's coefficients, as the decoders derive
// them: ten coefficient bands over eight time segments, interpolated across
// the bands, then adjusted band by band (bands 4 and up) and, below band 24,
// segment by segment. The encoder chooses the coded values from the level it
// wants in each band and segment, and writes them into the two level parts
// of a packet.
#pragma once

#include "platform/qtml/qdm2/bit_writer.h"
#include "platform/qtml/qdm2/tables.h"

namespace qtml::qdm2 {

// Bands with a per-band adjustment (4..29) and with per-segment ones (4..28;
// the decoders read those of 24..28 but do not use them).
constexpr int kAdjustedBands = kBands - 4;
constexpr int kSegmentAdjustedBands = kBands - 5;
// A level index below 0 plays silence.
constexpr int kSilent = -1;

// A coefficient band's eight values as coded: the first, then runs to the
// next value coded, the values between interpolated by the decoders.
struct CoefficientRuns {
    int first = 0;
    int count = 0;
    int length[kSegments - 1] = {};
    int diff[kSegments - 1] = {};
};

struct ChannelLevels {
    int coefficient[kCoefficientBands][kSegments] = {};
    CoefficientRuns runs[kCoefficientBands];                 // how `coefficient` is coded
    int bandOffset[kAdjustedBands] = {};                     // coded 0..255
    int bandSegment[kSegmentAdjustedBands][kSegments] = {};  // coded 0..255
};

// The level index the decoders give band `band` in segment `segment`.
int LevelIndex(const ChannelLevels &levels, int band, int segment);

// Coded values for the wanted indexes `wanted[band][segment]` (kSilent or
// below for silence), with runs and values that agree. `errorBits` is what a level one step off is worth in
// bits: the larger, the closer the levels follow what is wanted.
ChannelLevels ChooseLevels(const int (&wanted)[kBands][kSegments], double errorBits);

// Writes the coefficient-band levels of bands 1..9 (the first level part)
// and band 0 with the adjustments (the second), for `channels` channels.
void WriteBandLevels(const ChannelLevels *levels, int channels, BitWriter &out);
void WriteLevelDetail(const ChannelLevels *levels, int channels, BitWriter &out);

}  // namespace qtml::qdm2
