// MACE 3:1 and 6:1 encoding by analysis by synthesis: every code is chosen by
// running the decoder's own arithmetic (mace_model.h) from the state the
// codes so far leave it in, keeping the few best code sequences of a block
// (a beam search) and taking the one whose decoded sound is nearest the
// input. Channels are coded independently, as the decoders play them.
#pragma once

#include "platform/qtml/sound/mace/mace_model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::mace {

enum class Ratio { kThreeToOne, kSixToOne };

constexpr int kMaxChannels = 2;   // what the decoders play
constexpr int kDefaultBeam = 16;  // code sequences kept at every step
// Frames searched past the end of what a call codes.
constexpr size_t kLookaheadFrames = 2 * kSamplesPerPacket;

class Encoder {
public:
    Encoder(Ratio ratio, int channels, int beam = kDefaultBeam);

    // Bytes of one packet of every channel.
    size_t BytesPerFrame() const;
    // Codes `frames` interleaved frames (a multiple of 6) into
    // frames / 6 * BytesPerFrame() bytes, continuing the decoder's state.
    // `lookahead` more frames (a multiple of 6) follow them in `interleaved`:
    // they are searched but not coded, and come again in the next call.
    void Encode(const int16_t *interleaved, size_t frames, size_t lookahead, uint8_t *out);

private:
    Ratio ratio_;
    int channels_;
    int beam_;
    Mace3::State state3_[kMaxChannels];
    Mace6::State state6_[kMaxChannels];
    std::vector<uint8_t> codes_[kMaxChannels];  // each channel's chosen codes, reused
};

}  // namespace qtml::mace
