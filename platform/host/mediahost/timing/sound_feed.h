// The sound a conversion writes, kept in step with its times: sound that
// starts late beside pictures, and a gap a reader left by skipping a block,
// are filled with silence, and the output gets blocks of its muxer's frame
// size. Samples are interleaved 16-bit.
#pragma once

#include "platform/host/mediahost/timing/audio_reblocker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace mediahost {

class SoundFeed {
public:
    // Writes one block whose first sample is the `first_sample`th written;
    // false with `error` set when the output fails.
    using Writer = std::function<bool(const uint8_t *data, size_t size, int64_t first_sample,
                                      std::string *error)>;

    // `beside_pictures`: the output's time line starts at 0 with its
    // pictures, so sound that starts later is preceded by silence; alone,
    // the sound starts where it starts.
    SoundFeed(int sample_rate, int channels, int frame_samples, bool beside_pictures,
              Writer write);

    // The next block read, starting at `pts_us`.
    bool Push(int64_t pts_us, const uint8_t *data, size_t size, std::string *error);
    // The last, shorter block.
    bool Flush(std::string *error);

    // Samples handed on, silence included, and samples written.
    int64_t SamplesIn() const { return samples_in_; }
    int64_t SamplesWritten() const { return samples_out_; }

private:
    bool PushSilence(int64_t samples, std::string *error);
    size_t BytesPerSample() const { return static_cast<size_t>(channels_) * 2; }

    int sample_rate_, channels_;
    bool beside_pictures_;
    Writer write_;
    AudioReblocker reblocker_;
    bool started_ = false;
    int64_t origin_us_ = 0;
    int64_t samples_in_ = 0;
    int64_t samples_out_ = 0;
    std::string error_;  // the writer's, which the re-blocker cannot carry
};

}  // namespace mediahost
