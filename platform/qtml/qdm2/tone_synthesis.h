// What the decoders play for one tone: frame by frame, a few spectral lines
// shaped by the tone's fractional position and scaled by its raised-cosine
// envelope, turned into 512 samples by an inverse transform and overlapped
// by half with the next frame. The sound is linear in the tone's complex
// amplitude (its level and phase), so a tone's shape is kept as the two
// waveforms of amplitudes 1 and i: any amplitude plays a mix of the two.
#pragma once

#include "platform/qtml/qdm2/tables.h"

#include <complex>
#include <vector>

namespace qtml::qdm2 {

// Positions carry 4 - duration bits below the bin.
inline int PositionBin(int duration, int position) { return position >> (4 - duration); }
// The tone's frequency in bins: the middle of its position's step.
inline double PositionFrequency(int duration, int position) {
    return (position + 0.5) / double(1 << (4 - duration));
}

struct ToneShapeWaves {
    // (ToneFrames(duration) + 1) * kFrameSamples samples from the start of
    // the tone's first frame.
    std::vector<float> real, imaginary;
};

// The sound of a tone of `duration` at `position` (in steps of its
// duration) for the amplitudes 1 and i.
ToneShapeWaves ShapeWaves(int duration, int position);

// Tones whose lines have the same shape play the same sound moved in
// frequency: a tone `bins` whole bins up plays the complex sound of the one
// below turned by e^(2 pi i bins m / 512) at its sample m. That holds from
// the bin ShapeBase gives on (the lowest bins have shapes of their own: their
// lines fold over bin 0, or reach it, which plays its real part only).
int ShapeBase(int duration, int bin);
ToneShapeWaves ShiftWaves(const ToneShapeWaves &waves, int bins);

// The amplitude a tone of level index `level` and phase code `phase` (0..7,
// in eighths of a turn) stands for.
std::complex<double> ToneAmplitude(int level, int phase);

}  // namespace qtml::qdm2
