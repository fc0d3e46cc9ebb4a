// QDM2 packets played by libavcodec's decoder, the one ffmpeg and GStreamer
// play the movies with: the sound, and how many errors it logged on the way.
#pragma once

#include "platform/qtml/qdm2/stream_settings.h"

#include <cstdint>
#include <vector>

namespace qdm2test {

struct Played {
    bool opened = false;
    std::vector<int16_t> samples;  // interleaved
    int errors = 0;                // lines the decoder logged as errors
};

Played Decode(const qtml::qdm2::StreamSettings &settings,
              const std::vector<std::vector<uint8_t>> &packets);

// `pcm` (interleaved) through the encoder, handed over `chunk` frames at a
// time, to its last packet.
std::vector<std::vector<uint8_t>> Encode(const qtml::qdm2::StreamSettings &settings,
                                         const std::vector<int16_t> &pcm, size_t chunk = 1024);

// The settings for `rate` and `channels` at `bitRate` (0: the default);
// fails the test when there are none.
qtml::qdm2::StreamSettings Settings(int rate, int channels, int bitRate = 0);

}  // namespace qdm2test
