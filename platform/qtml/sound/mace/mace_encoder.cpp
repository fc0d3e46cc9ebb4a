#include "platform/qtml/sound/mace/mace_encoder.h"
#include "platform/qtml/codec_threads.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>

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
// `stride` samples) from `state`, searching on over `lookahead` more codes
// of input so that the last codes kept leave a state the sound that follows
// can be coded from. `state` is left where the kept codes end; `codes`
// receives one code per step kept.
template <class Model>
void SearchCodes(typename Model::State &state, const int16_t *input, size_t stride,
                 size_t count, size_t lookahead, int beam, std::vector<uint8_t> &codes) {
    const size_t kept = count;
    count += lookahead;
    constexpr int kOut = Model::kSamplesPerCode;
    std::vector<Path<Model>> paths{{state, 0}};
    std::vector<Candidate<Model>> best;
    best.reserve(size_t(beam));
    // Which path each step's survivors came from, and with which code.
    std::vector<uint16_t> parents(count * size_t(beam));
    std::vector<uint8_t> chosen(count * size_t(beam));

    for (size_t t = 0; t < count; ++t) {
        const int position = int(t % Model::kCodesPerByte);
        const int16_t *target = input + t * kOut * stride;
        // The cheapest `beam` distinct states among every path's extensions.
        // Paths that reach the same state decode the same from here on: only
        // the cheapest of them is worth keeping. Paths come cheapest first,
        // so most later extensions fail at once against the worst kept.
        best.clear();
        size_t worst = 0;
        for (size_t p = 0; p < paths.size(); ++p) {
            for (int code = 0; code < CodesAt(position); ++code) {
                Candidate<Model> c{paths[p].state, paths[p].cost, uint16_t(p), uint8_t(code)};
                int16_t out[kOut];
                Model::Step(c.state, position, code, out);
                for (int i = 0; i < kOut; ++i) {
                    const int64_t error = int64_t(out[i]) - target[size_t(i) * stride];
                    c.cost += error * error;
                }
                const bool full = int(best.size()) == beam;
                if (full && c.cost >= best[worst].cost) continue;
                size_t same = 0;
                while (same < best.size() && !(best[same].state == c.state)) ++same;
                if (same < best.size()) {
                    if (c.cost >= best[same].cost) continue;
                    best[same] = c;
                } else if (!full) {
                    best.push_back(c);
                } else {
                    best[worst] = c;
                }
                worst = 0;
                for (size_t k = 1; k < best.size(); ++k)
                    if (best[k].cost > best[worst].cost) worst = k;
            }
        }
        std::sort(best.begin(), best.end(),
                  [](const Candidate<Model> &a, const Candidate<Model> &b) {
                      return a.cost < b.cost;
                  });
        paths.clear();
        for (size_t k = 0; k < best.size(); ++k) {
            parents[t * size_t(beam) + k] = best[k].parent;
            chosen[t * size_t(beam) + k] = best[k].code;
            paths.push_back({best[k].state, best[k].cost});
        }
    }

    // The cheapest survivor, traced back to the first step (survivors are
    // kept in order of cost); the decoder's state after the codes kept.
    codes.resize(count);
    size_t at = 0;
    for (size_t t = count; t-- > 0;) {
        codes[t] = chosen[t * size_t(beam) + at];
        at = parents[t * size_t(beam) + at];
    }
    codes.resize(kept);
    for (size_t t = 0; t < kept; ++t) {
        int16_t out[kOut];
        Model::Step(state, int(t % Model::kCodesPerByte), codes[t], out);
    }
}

// One channel's packets: its bytes in every frame.
template <class Model>
void EncodeChannel(typename Model::State &state, int ch, int channels, int beam,
                   const int16_t *input, size_t packets, size_t lookahead, uint8_t *out,
                   std::vector<uint8_t> &codes) {
    constexpr size_t kCodesPerPacket = kSamplesPerPacket / Model::kSamplesPerCode;
    constexpr size_t kBytesPerPacket = Model::kBytesPerPacket;
    SearchCodes<Model>(state, input + ch, size_t(channels), packets * kCodesPerPacket,
                       lookahead / Model::kSamplesPerCode, beam, codes);
    // A frame holds each channel's bytes in turn.
    for (size_t p = 0; p < packets; ++p) {
        for (size_t b = 0; b < kBytesPerPacket; ++b) {
            const uint8_t *three = &codes[p * kCodesPerPacket + b * Model::kCodesPerByte];
            out[(p * size_t(channels) + size_t(ch)) * kBytesPerPacket + b] = Model::Pack(three);
        }
    }
}

// The channels are coded independently: a second channel on a thread of its
// own. Blocks too short to be worth a thread stay on the caller's.
template <class Model>
void EncodeWith(typename Model::State *states, int channels, int beam, const int16_t *input,
                size_t frames, size_t lookahead, uint8_t *out,
                std::vector<uint8_t> (&codes)[kMaxChannels]) {
    constexpr size_t kFramesWorthAThread = 600;
    const size_t packets = frames / kSamplesPerPacket;
    std::thread second;
    if (channels == 2 && frames >= kFramesWorthAThread && qtml::OwnThreadsAllowed()) {
        try {
            second = std::thread(EncodeChannel<Model>, std::ref(states[1]), 1, channels, beam,
                                 input, packets, lookahead, out, std::ref(codes[1]));
        } catch (const std::system_error &) {
            // No thread to be had: the caller's does both.
        }
    }
    EncodeChannel<Model>(states[0], 0, channels, beam, input, packets, lookahead, out, codes[0]);
    if (second.joinable())
        second.join();
    else if (channels == 2)
        EncodeChannel<Model>(states[1], 1, channels, beam, input, packets, lookahead, out,
                             codes[1]);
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

void Encoder::Encode(const int16_t *interleaved, size_t frames, size_t lookahead,
                     uint8_t *out) {
    if (ratio_ == Ratio::kThreeToOne)
        EncodeWith<Mace3>(state3_, channels_, beam_, interleaved, frames, lookahead, out, codes_);
    else
        EncodeWith<Mace6>(state6_, channels_, beam_, interleaved, frames, lookahead, out, codes_);
}

}  // namespace qtml::mace
