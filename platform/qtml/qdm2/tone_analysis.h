// Finding the tones of a packet: the spectral peaks of the sound over the
// span of a packet's long tones, followed from packet to packet, each fitted
// (position, level and phase as the format codes them) to what the tones
// before it left of the sound, and taken out of that remainder so that the
// bands code only what the tones do not carry.
//
// Tones do not pay everywhere: a quantized tone leaves a remainder that some
// bands code worse than the sound itself (a sine the filter bank holds as a
// steady value, say). So the tones are found and fitted in a second
// remainder, the shadow: the sound as tones in every band would leave it.
// Packet by packet the band coder's error over each band of the shadow is
// weighed against its error over the sound, and a band whose error the
// tones have clearly raised plays none of its tones; the others play theirs,
// and only those are taken out of the remainder the bands code.
#pragma once

#include "platform/qtml/qdm2/stream_settings.h"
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
// The long tones of a packet start at its frame 2: the sound its tones are
// found in reaches from the packet's start to their end.
constexpr int kToneStart = 2 * kFrameSamples;
constexpr int kPacketReach = kToneStart + kToneSpan;

class ToneAnalyzer {
public:
    explicit ToneAnalyzer(const StreamSettings &settings);
    ~ToneAnalyzer();
    ToneAnalyzer(const ToneAnalyzer &) = delete;
    ToneAnalyzer &operator=(const ToneAnalyzer &) = delete;

    // The long tones of one packet. `sound[c]` holds kPacketReach samples
    // of each channel from the packet's start, as the decoder is to play
    // them; `remainder[c]` the same less the tones played so far (of
    // earlier packets), and the tones played now are taken out of it. At
    // most `budgetBits` bits of tones; the band coefficients are expected to
    // reach the bands below `codedBands`.
    std::vector<CodedTone> Analyze(const float *const *sound, float *const *remainder,
                                   size_t budgetBits, int codedBands = kBands);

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
    // A tone found: its position and each channel's fit, where it plays.
    struct Chosen {
        int position = 0;
        Fit fits[2];
        bool played[2] = {false, false};
    };
    CodedTone Coded(const Chosen &chosen) const;
    // Takes the tone out of channel `c` of a remainder from the tones' start.
    void TakeOut(const Chosen &chosen, int c, float *remainder);
    // The packet's sound as tones in every band leave it: what was left of
    // it (the earlier packets' tones) moved on a packet, the rest the sound.
    void MoveShadow(const float *const *sound);
    // The bands [first, end) a tone at `position` plays in.
    static void TouchedBands(int position, int *first, int *end);
    // Weighs, band by band, the band coder's error over the shadow against
    // its error over the sound, where the `found` tones play.
    void WeighBands(const float *const *sound, const std::vector<Chosen> &found, int codedBands);
    // Whether a tone at `position` may play in channel `c`: it has not
    // clearly raised the error in its bands there.
    bool Pays(int c, int position) const;

    StreamSettings settings_;
    int channels_;
    AVTXContext *transform_ = nullptr;
    void (*run_)(AVTXContext *, void *, void *, ptrdiff_t) = nullptr;
    std::vector<std::complex<float>> in_, out_;
    std::vector<float> window_, power_, floor_;
    std::vector<int> previous_;  // positions of the last packet's tones, played or not
    // The packet's sound less every tone found (of this packet and the two
    // before), by channel, kPacketReach samples from the packet's start.
    std::vector<float> shadow_[2];
    // By channel and band: whether the last packet had tones there, and
    // the band coder's error over the shadow and over the sound, averaged
    // over the packets whose tones there had played for a packet.
    bool toned_[2][kBands] = {};
    struct BandWeighing {
        double withTones = 0, without = 0;
    };
    BandWeighing weighing_[2][kBands];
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
