// The pictures a conversion writes, on a constant frame rate: each picture
// for the frames ffmpeg's constant-rate outputs give it, the one before kept
// while the next may leave it a gap to fill, and none past the end of a
// stretch of given length.
#pragma once

#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/timing/cfr_scheduler.h"
#include "platform/host/mediahost/timing/rate_choice.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mediahost {

class PictureFeed {
public:
    // Writes one tightly packed I420 picture as output frame `frame_index`;
    // false with `error` set when the output fails.
    using Writer = std::function<bool(const uint8_t *i420, int64_t frame_index, std::string *error)>;

    // `lone_stream`: the input has this stream alone, whose output starts at
    // its first picture. `length_us`: the stretch's length (INT64_MAX: to the
    // end), which ends with the last frame that starts in it, as ffmpeg's
    // recording time does.
    PictureFeed(RateChoice rate, bool lone_stream, int64_t length_us, Writer write);

    // The next picture, in time order. A lent picture is copied only when it
    // must outlive the next read.
    bool Push(DecodedItem &item, std::string *error);

    // Frames handed out, counted from time 0 (those before the first
    // picture's are never written); 0 while none is written.
    int64_t FramesOut() const { return frames_out_; }

private:
    bool WriteFrames(const uint8_t *i420, int64_t copies, std::string *error);

    FrameRate rate_;
    CfrScheduler cfr_;
    int64_t length_us_;
    Writer write_;
    // The latest picture, kept while the next one may leave a gap for it to
    // fill (`held_kept_`): the reader's buffer holds it only until the next
    // read.
    DecodedItem held_;
    bool held_kept_ = false;
    int64_t frames_out_ = 0;
};

}  // namespace mediahost
