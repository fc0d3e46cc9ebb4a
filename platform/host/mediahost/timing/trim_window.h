// Keeps the decoded pictures and sound that fall within a stretch of the
// input and moves them to a time line that starts with it: pictures by their
// start time, sound to the sample.
#pragma once

#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/convert_options/trim_options.h"

#include <cstdint>

namespace mediahost {

class TrimWindow {
public:
    TrimWindow(TrimSpan span, int sample_rate, int channels)
        : span_(span), video_start_us_(span.start_us), audio_start_us_(span.start_us),
          sample_rate_(sample_rate), channels_(channels) {}

    // Where each kind's stretch starts, when not at the span's start: ffmpeg
    // starts each stream at the start rounded to that stream's clock.
    void StartKindsAt(int64_t video_us, int64_t audio_us) {
        video_start_us_ = video_us;
        audio_start_us_ = audio_us;
    }

    // Cuts `item` to the stretch and moves it onto the new time line; false
    // when nothing of it is left.
    bool Keep(DecodedItem *item);

    // Whether nothing of this kind that comes later can fall within the
    // stretch (its items come in time order).
    bool VideoDone() const { return video_done_; }
    bool AudioDone() const { return audio_done_; }

    int64_t LengthUs() const { return span_.length_us; }

private:
    bool KeepPicture(DecodedItem *item);
    bool KeepSound(DecodedItem *item);

    TrimSpan span_;
    int64_t video_start_us_, audio_start_us_;
    int sample_rate_, channels_;
    bool video_done_ = false, audio_done_ = false;
    int64_t first_kept_ = INT64_MIN;  // the first sound kept, samples on the new time line
};

}  // namespace mediahost
