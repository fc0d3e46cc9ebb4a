// MACE 3:1 and 6:1 encoding by analysis by synthesis: every code is chosen by
// running the decoder's own arithmetic (mace_model.h) from the state the
// codes so far leave it in, keeping the few best code sequences of a block
// (a beam search) and taking the one whose decoded sound is nearest the
// input. Channels are coded independently, as the decoders play them.
#pragma once

#include "platform/qtml/mace_model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::mace {

enum class Ratio { kThreeToOne, kSixToOne };

constexpr int kSamplesPerPacket = 6;
constexpr int kMaxChannels = 2;   // what the decoders play
constexpr int kDefaultBeam = 16;  // code sequences kept at every step

class Encoder {
public:
    Encoder(Ratio ratio, int channels, int beam = kDefaultBeam);

    // Bytes of one packet of every channel.
    size_t BytesPerFrame() const;
    // Codes `frames` interleaved frames (a multiple of 6) into
    // frames / 6 * BytesPerFrame() bytes, continuing the decoder's state.
    void Encode(const int16_t *interleaved, size_t frames, uint8_t *out);

private:
    Ratio ratio_;
    int channels_;
    int beam_;
    Mace3::State state3_[kMaxChannels];
    Mace6::State state6_[kMaxChannels];
    std::vector<uint8_t> codes_;  // one channel's chosen codes, reused
};

}  // namespace qtml::mace
