// The band coefficients of a packet: every filter-bank row of every band,
// divided by its level and quantized with the band's coding method, written
// band by band as the decoders read them. The decoders take each value only
// while the bits it needs are left in the part and play noise at the band's
// level where they are not: the coder mirrors that reading, so that the
// bits run out exactly where the decoders start their noise.
#pragma once

#include "platform/qtml/qdm2/bit_writer.h"
#include "platform/qtml/qdm2/tables.h"

#include <cstddef>

namespace qtml::qdm2 {

struct ChannelCoefficients {
    // The filter bank's coefficients of the sound to code, by row and band.
    const float (*values)[kFilterBands];
    // The amplitude the decoders scale each band's level slot with.
    const float (*amplitudes)[kLevelSlots];
};

struct CoefficientCoding {
    ChannelCoefficients channels[2];
    int channelCount = 1;
    int methodTable = 0;
    // Bands 12..23 of stereo sound coded once for both channels (bands from
    // 24 on always are).
    bool joint[kBands] = {};
};

// What the decoders will play for one channel: the coefficient of every row
// and band, and where it is their noise.
struct PlayedCoefficients {
    float value[kRows][kFilterBands];
    bool noise[kRows][kFilterBands];
};

// The decoders' noise is a table they read on from where they left off, a
// value for every row they play as noise; the index goes with the stream.
constexpr int kNoiseWrap = 3840;

// Writes bands [firstBand, endBand) in at most `capacityBits` bits. `played`
// (one per channel, may be null) receives what the decoders play, their
// noise read from `*noiseIndex` on (which moves on as theirs does).
void WriteCoefficients(const CoefficientCoding &coding, int firstBand, int endBand,
                       size_t capacityBits, BitWriter &out, PlayedCoefficients *played,
                       int *noiseIndex = nullptr);

// What the decoders play for bands [firstBand, endBand) when the part
// that codes them is not there at all: noise at every level slot.
void PlayAbsentPart(const CoefficientCoding &coding, int firstBand, int endBand,
                    PlayedCoefficients *played, int *noiseIndex);

// The bits a part must have for the decoders to read the bands
// [firstBand, endBand) in full (a group is read only while the bits its
// method wants are left, a few more than its last code may take).
size_t CoefficientBits(const CoefficientCoding &coding, int firstBand, int endBand);

}  // namespace qtml::qdm2
