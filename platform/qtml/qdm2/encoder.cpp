#include "platform/qtml/qdm2/encoder.h"

#include <algorithm>
#include <cstring>

namespace qtml::qdm2 {
namespace {

// Share of a packet's bits the tones may take, and the bytes they leave at
// the least for the levels and the lowest bands (per channel, and for the
// packet's headers).
constexpr double kToneShare = 0.4;
constexpr int kLevelReserve = 80;
constexpr int kHeaderReserve = 16;

}  // namespace

Encoder::Encoder(const StreamSettings &settings)
    : settings_(settings), channels_(settings.channels), tones_(settings),
      rows_(new BandRows[2]) {
    for (int c = 0; c < channels_; ++c) {
        sound_[c].assign(size_t(kEncoderDelay), 0.0f);
        remainder_[c] = sound_[c];
    }
}

size_t Encoder::PacketsFor(size_t frames) {
    return (frames + kEncoderDelay + kPacketSamples - 1) / kPacketSamples;
}

void Encoder::Add(const int16_t *pcm, size_t frames) {
    // A packet's worth at a time: the sound held stays two packets long,
    // however much comes at once.
    while (frames > 0) {
        const size_t chunk = std::min<size_t>(frames, kPacketSamples);
        for (int c = 0; c < channels_; ++c) {
            std::vector<float> &s = sound_[c], &r = remainder_[c];
            const size_t at = s.size();
            s.resize(at + chunk);
            r.resize(at + chunk);
            for (size_t i = 0; i < chunk; ++i) s[at + i] = r[at + i] = pcm[i * size_t(channels_) + size_t(c)];
        }
        known_ += int64_t(chunk);
        EncodeReady();
        pcm += chunk * size_t(channels_);
        frames -= chunk;
    }
}

void Encoder::Finish() {
    if (end_ >= 0) return;
    end_ = known_;
    EncodeReady();
}

void Encoder::TakePacket(uint8_t *out) {
    std::memcpy(out, ready_.front().data(), ready_.front().size());
    ready_.pop_front();
}

void Encoder::EncodeReady() {
    const int64_t packets = end_ >= 0 ? (end_ + kPacketSamples - 1) / kPacketSamples : -1;
    for (;;) {
        const int64_t start = packet_ * kPacketSamples;
        if (end_ >= 0) {
            if (packet_ >= packets) return;
        } else if (known_ < start + kPacketReach) {
            return;
        }
        EncodePacket();
    }
}

void Encoder::EncodePacket() {
    // Silence past the end, as far as this packet looks.
    for (int c = 0; c < channels_; ++c)
        if (sound_[c].size() < size_t(kPacketReach)) {
            sound_[c].resize(size_t(kPacketReach), 0.0f);
            remainder_[c].resize(size_t(kPacketReach), 0.0f);
        }
    const float *sound[2] = {sound_[0].data(), sound_[channels_ - 1].data()};
    float *remainder[2] = {remainder_[0].data(), remainder_[channels_ - 1].data()};
    const int reserved = kLevelReserve * channels_ + kHeaderReserve;
    const double toneBytes = std::min(settings_.packetBytes * kToneShare, double(settings_.packetBytes - reserved));
    const size_t toneBudget = toneBytes > 0 ? size_t(toneBytes * 8) : 0;
    const std::vector<CodedTone> tones = tones_.Analyze(sound, remainder, toneBudget, codedBands_);
    // The bands code what the tones leave, as the filter bank will play it
    // kFilterDelay samples later.
    for (int c = 0; c < channels_; ++c)
        for (int row = 0; row < kRows; ++row)
            banks_[c].Analyze(remainder_[c].data() + kFilterDelay + row * 32, rows_[size_t(c)][row]);
    const BandRows *rows[2] = {&rows_[0], &rows_[size_t(channels_ - 1)]};
    ready_.push_back(CodePacket(settings_, tones, rows, &codedBands_));
    for (int c = 0; c < channels_; ++c) {
        sound_[c].erase(sound_[c].begin(), sound_[c].begin() + kPacketSamples);
        remainder_[c].erase(remainder_[c].begin(), remainder_[c].begin() + kPacketSamples);
    }
    ++packet_;
}

}  // namespace qtml::qdm2
