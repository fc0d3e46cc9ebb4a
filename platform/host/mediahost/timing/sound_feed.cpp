#include "platform/host/mediahost/timing/sound_feed.h"

#include "platform/host/mediahost/timing/timestamps.h"

#include <algorithm>
#include <vector>

namespace mediahost {

// Sound blocks this much later than expected mean a gap in the sound;
// smaller differences are the clock's rounding.
constexpr int64_t kAudioGapTolerance_us = 20000;

SoundFeed::SoundFeed(int sample_rate, int channels, int frame_samples, bool beside_pictures,
                     Writer write)
    : sample_rate_(sample_rate), channels_(channels), beside_pictures_(beside_pictures),
      write_(std::move(write)),
      reblocker_(static_cast<size_t>(frame_samples) * channels * 2,
                 [this](const uint8_t *d, size_t n) {
                     if (!write_(d, n, samples_out_, &error_)) return false;
                     samples_out_ += static_cast<int64_t>(n / BytesPerSample());
                     return true;
                 }) {}

bool SoundFeed::PushSilence(int64_t samples, std::string *error) {
    if (samples <= 0) return true;
    // In pieces of a second at most, however long the gap.
    const int64_t piece = std::min<int64_t>(samples, sample_rate_);
    const std::vector<uint8_t> silence(static_cast<size_t>(piece) * BytesPerSample(), 0);
    for (int64_t left = samples; left > 0;) {
        const int64_t n = std::min(left, piece);
        if (!reblocker_.Push(silence.data(), static_cast<size_t>(n) * BytesPerSample())) {
            *error = error_;
            return false;
        }
        samples_in_ += n;
        left -= n;
    }
    return true;
}

bool SoundFeed::Push(int64_t pts_us, const uint8_t *data, size_t size, std::string *error) {
    if (!started_) {
        started_ = true;
        origin_us_ = beside_pictures_ ? 0 : pts_us;
    }
    // A block that comes later than the sound so far reaches (a reader that
    // skipped one) is preceded by silence for the gap, so the sound stays in
    // step.
    const int64_t reached_us = origin_us_ + Rescale(samples_in_, 1000000, sample_rate_);
    const int64_t gap_us = pts_us - reached_us;
    if (gap_us > (samples_in_ == 0 ? 0 : kAudioGapTolerance_us) &&
        !PushSilence(Rescale(gap_us, sample_rate_, 1000000), error))
        return false;
    samples_in_ += static_cast<int64_t>(size / BytesPerSample());
    if (!reblocker_.Push(data, size)) {
        *error = error_;
        return false;
    }
    return true;
}

bool SoundFeed::Flush(std::string *error) {
    if (reblocker_.Flush()) return true;
    *error = error_;
    return false;
}

}  // namespace mediahost
