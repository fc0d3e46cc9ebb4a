#include "platform/qtml/mace_encoder.h"

#include <algorithm>

namespace qtml::mace {
namespace {

// One code sequence of the beam: the decoder's state after it and the
// squared error of what it decodes to.
template <class Model>
struct Path {
    typename Model::State state;
    int64_t cost;
};

template <class Model>
struct Candidate {
    typename Model::State state;
    int64_t cost;
    uint16_t parent;
    uint8_t code;
};

// Chooses one channel's codes for `count` codes of input (taken every
// `stride` samples) from `state`, which it leaves where the chosen codes end.
// `codes` receives one code per step.
template <class Model>
void SearchCodes(typename Model::State &state, const int16_t *input, size_t stride,
                 size_t count, int beam, std::vector<uint8_t> &codes) {
    constexpr int kOut = Model::kSamplesPerCode;
    std::vector<Path<Model>> paths{{state, 0}};
    std::vector<Candidate<Model>> candidates;
    candidates.reserve(size_t(beam) * 8);
    // Which path each step's survivors came from, and with which code.
    std::vector<uint16_t> parents(count * size_t(beam));
    std::vector<uint8_t> chosen(count * size_t(beam));

    for (size_t t = 0; t < count; ++t) {
        const int position = int(t % Model::kCodesPerByte);
        const int16_t *target = input + t * kOut * stride;
        candidates.clear();
        for (size_t p = 0; p < paths.size(); ++p) {
            for (int code = 0; code < CodesAt(position); ++code) {
                Candidate<Model> c{paths[p].state, paths[p].cost, uint16_t(p), uint8_t(code)};
                int16_t out[kOut];
                Model::Step(c.state, position, code, out);
                for (int i = 0; i < kOut; ++i) {
                    const int64_t error = int64_t(out[i]) - target[size_t(i) * stride];
                    c.cost += error * error;
                }
                candidates.push_back(c);
            }
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate<Model> &a, const Candidate<Model> &b) {
                      return a.cost < b.cost;
                  });
        // Paths that reach the same state decode the same from here on: only
        // the cheapest of them is worth keeping.
        paths.clear();
        for (const Candidate<Model> &c : candidates) {
            bool seen = false;
            for (const Path<Model> &kept : paths) seen = seen || kept.state == c.state;
            if (seen) continue;
            parents[t * size_t(beam) + paths.size()] = c.parent;
            chosen[t * size_t(beam) + paths.size()] = c.code;
            paths.push_back({c.state, c.cost});
            if (int(paths.size()) == beam) break;
        }
    }

    // The cheapest survivor, traced back to the first step (survivors are
    // kept in order of cost).
    codes.resize(count);
    size_t at = 0;
    if (count > 0) state = paths[0].state;
    for (size_t t = count; t-- > 0;) {
        codes[t] = chosen[t * size_t(beam) + at];
        at = parents[t * size_t(beam) + at];
    }
}

template <class Model>
void EncodeWith(typename Model::State *states, int channels, int beam, const int16_t *input,
                size_t frames, uint8_t *out, std::vector<uint8_t> &codes) {
    constexpr size_t kCodesPerPacket = kSamplesPerPacket / Model::kSamplesPerCode;
    constexpr size_t kBytesPerPacket = Model::kBytesPerPacket;
    const size_t packets = frames / kSamplesPerPacket;
    for (int ch = 0; ch < channels; ++ch) {
        SearchCodes<Model>(states[ch], input + ch, size_t(channels), packets * kCodesPerPacket,
                           beam, codes);
        // A frame holds each channel's bytes in turn.
        for (size_t p = 0; p < packets; ++p) {
            for (size_t b = 0; b < kBytesPerPacket; ++b) {
                const uint8_t *three = &codes[p * kCodesPerPacket + b * Model::kCodesPerByte];
                out[(p * size_t(channels) + size_t(ch)) * kBytesPerPacket + b] =
                    Model::Pack(three);
            }
        }
    }
}

}  // namespace

Encoder::Encoder(Ratio ratio, int channels, int beam)
    : ratio_(ratio),
      channels_(std::clamp(channels, 1, kMaxChannels)),
      beam_(std::clamp(beam, 1, 256)) {}

size_t Encoder::BytesPerFrame() const {
    const size_t perChannel =
        ratio_ == Ratio::kThreeToOne ? Mace3::kBytesPerPacket : Mace6::kBytesPerPacket;
    return perChannel * size_t(channels_);
}

void Encoder::Encode(const int16_t *interleaved, size_t frames, uint8_t *out) {
    if (ratio_ == Ratio::kThreeToOne)
        EncodeWith<Mace3>(state3_, channels_, beam_, interleaved, frames, out, codes_);
    else
        EncodeWith<Mace6>(state6_, channels_, beam_, interleaved, frames, out, codes_);
}

}  // namespace qtml::mace
