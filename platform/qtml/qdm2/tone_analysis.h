// Finding the tones of a packet: the spectral peaks of the sound over the
// span of a packet's long tones, followed from packet to packet, each fitted
// (position, level and phase as the format codes them) to what the tones
// before it left of the sound, and taken out of that remainder so that the
// bands code only what the tones do not carry.
#pragma once

#include "platform/qtml/qdm2/tone_coding.h"
#include "platform/qtml/qdm2/tone_synthesis.h"

#include <complex>
#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

struct AVTXContext;

namespace qtml::qdm2 {

// Samples a long tone plays: 31 frames, each overlapping the next by half.
constexpr int kToneSpan = (31 + 1) * kFrameSamples;

class ToneAnalyzer {
public:
    explicit ToneAnalyzer(int channels);
    ~ToneAnalyzer();
    ToneAnalyzer(const ToneAnalyzer &) = delete;
    ToneAnalyzer &operator=(const ToneAnalyzer &) = delete;

    // The long tones of one packet. `sound[c]` holds kToneSpan samples of
    // each channel from the tones' start, as the decoder is to play them;
    // `remainder[c]` the same span less the tones already chosen (of earlier
    // packets), and the chosen tones are taken out of it. At most
    // `budgetBits` bits of tones.
    std::vector<CodedTone> Analyze(const float *const *sound, float *const *remainder,
                                   size_t budgetBits);

private:
    struct Peak {
        int position;
        double strength;  // power above the floor around it
        bool continued;   // near a tone of the packet before
    };
    // A position's shape, with what fitting it to sound needs: the shape
    // weighted by its own share of the sound in the second half of its span
    // (the next packet's tone takes the rest), and its energies.
    struct FitShape {
        ToneShapeWaves waves;
        std::vector<float> realShared, imaginaryShared;
        double rr = 0, ri = 0, ii = 0;
    };
    const FitShape &Shape(int position);
    std::vector<Peak> FindPeaks(const float *const *sound);
    // The best quantized amplitude of the tone at `position` for channel
    // `c`, and how much it lowers the remainder's energy.
    struct Fit {
        int level = 0, phase = 0;
        double gain = 0;
    };
    Fit FitTone(int position, const float *remainder);

    int channels_;
    AVTXContext *transform_ = nullptr;
    void (*run_)(AVTXContext *, void *, void *, ptrdiff_t) = nullptr;
    std::vector<std::complex<float>> in_, out_;
    std::vector<float> window_, power_, floor_;
    std::vector<int> previous_;  // positions of the last packet's tones
    // Shapes of recent positions (tones are followed, so they come back).
    std::list<int> recent_;
    std::unordered_map<int, std::pair<FitShape, std::list<int>::iterator>> shapes_;
    // The shapes the others are moved from, by position at their base bin,
    // with each sample's share (the shape's envelope over its peak, which
    // moving it leaves as it is).
    struct BaseShape {
        ToneShapeWaves waves;
        std::vector<float> share;
    };
    const BaseShape &Base(int position);
    std::unordered_map<int, BaseShape> bases_;
};

}  // namespace qtml::qdm2
