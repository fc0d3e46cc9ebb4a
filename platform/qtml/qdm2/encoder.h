// The QDM2 encoder: 16-bit sound in, packets of a fixed size out, each
// carrying 4096 samples of every channel. The decoders play the sound
// kEncoderDelay samples late (the filter bank's delay); a packet can be
// made once the sound two packets on is known, because the tones of a
// packet play into the next two.
#pragma once

#include "platform/qtml/qdm2/filter_bank.h"
#include "platform/qtml/qdm2/packet_coder.h"
#include "platform/qtml/qdm2/stream_settings.h"
#include "platform/qtml/qdm2/tone_analysis.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace qtml::qdm2 {

constexpr int kEncoderDelay = kFilterDelay;

class Encoder {
public:
    explicit Encoder(const StreamSettings &settings);
    const StreamSettings &Settings() const { return settings_; }

    // `frames` interleaved frames of the stream's channels.
    void Add(const int16_t *pcm, size_t frames);
    // Ends the sound: the packets still to come, up to the last that plays
    // any of it (completed with silence), become ready.
    void Finish();
    size_t ReadyPackets() const { return ready_.size(); }
    // The oldest ready packet, settings().packetBytes long, into `out`.
    void TakePacket(uint8_t *out);
    // Packets a stream of `frames` frames comes to.
    static size_t PacketsFor(size_t frames);

private:
    void EncodeReady();
    void EncodePacket();

    StreamSettings settings_;
    int channels_;
    // The sound as the decoders are to play it (delayed), and what the
    // tones chosen so far leave of it, from the current packet's start.
    std::vector<float> sound_[2], remainder_[2];
    int64_t known_ = kEncoderDelay;  // samples of sound_ known, from time 0
    int64_t end_ = -1;                // the sound's end once finished
    int64_t packet_ = 0;              // the next packet
    AnalysisBank banks_[2];
    ToneAnalyzer tones_;
    int codedBands_ = kBands;  // the bands the last packet's coefficients reached
    std::unique_ptr<BandRows[]> rows_;
    std::deque<std::vector<uint8_t>> ready_;
};

}  // namespace qtml::qdm2
