// The 32-band polyphase filter bank of MPEG-1 audio, which QDM2 decoders
// synthesize their band coefficients with: the analysis that turns sound
// into band coefficients (32 of them for every 32 samples), and the
// synthesis that turns them back, as the decoders do. Analysis followed by
// synthesis gives the sound back 481 samples later.
#pragma once

#include <array>

namespace qtml::qdm2 {

constexpr int kFilterDelay = 481;

class AnalysisBank {
public:
    AnalysisBank();
    // The 32 band coefficients of the filter bank's history with the 32 new
    // samples `in` (oldest first) appended.
    void Analyze(const float *in, float *bands);
    // The same for bands [firstBand, endBand) alone, into bands[0..).
    void Analyze(const float *in, float *bands, int firstBand, int endBand);

private:
    std::array<double, 512> history_{};  // newest first
};

// The coefficients of bands [firstBand, endBand) of `sound` on a packet's
// grid of rows: row r is the bank's answer to the 32 samples from
// sound + kFilterDelay + 32 r, after the 480 before them (from sound + 1 on,
// which `sound` must hold). Into out[(band - firstBand) * rows + r].
void AnalyzeRows(const float *sound, int rows, int firstBand, int endBand, float *out);

class SynthesisBank {
public:
    SynthesisBank();
    // 32 samples from the 32 band coefficients `bands`.
    void Synthesize(const float *bands, float *out);

private:
    std::array<double, 1024> v_{};
};

}  // namespace qtml::qdm2
