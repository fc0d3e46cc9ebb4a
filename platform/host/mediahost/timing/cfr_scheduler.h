// Constant frame rate from pictures with timestamps, by the rule ffmpeg's
// constant-rate outputs follow, so that the same pictures land in the same
// frames. Each picture, when it arrives, takes the frames from the next one
// free up to its own end (its time plus its duration, rounded); a picture
// that comes later than the next frame by more than 1.1 frames leaves most
// of the gap to the one before it (all but the last 0.6 of a frame, rounded),
// and one that ends more than 1.1 frames before the next frame is dropped.
// Time 0 is the first frame: pictures that start later repeat the first one
// from there; but from an input of one stream, ffmpeg starts the output at
// the first picture's own frame (its rounded time) when that picture comes
// half a frame or more after time 0, and writes no frames before it. A
// picture more than 30 hours away from the end of the one before it follows
// straight on, as ffmpeg takes such a time for damage.
#pragma once

#include <cstdint>

namespace mediahost {

struct FrameRate {
    int num = 0;  // frames ...
    int den = 1;  // ... per this many seconds
    bool valid() const { return num > 0 && den > 0; }
};

// The frames written when a picture arrives: first `previous` more of the
// picture before it (filling a gap up to this one), then `current` of this
// picture itself.
struct CfrFrames {
    int64_t previous = 0;
    int64_t current = 0;
};

class CfrScheduler {
public:
    // `one_per_picture`: every picture is written once, whatever its time
    // (for timestamps too dense to be a frame rate). `lone_stream`: the
    // input has this stream alone (no repeats of the first picture at the
    // start).
    explicit CfrScheduler(FrameRate rate, bool one_per_picture = false, bool lone_stream = false)
        : rate_(rate), one_per_picture_(one_per_picture), lone_stream_(lone_stream) {}

    // A new picture at `pts_us` lasting `duration_us` (0: one frame)
    // arrives, in time order: the frames to write now.
    CfrFrames Push(int64_t pts_us, int64_t duration_us);
    // Whether a picture arriving next at `pts_us` would have the latest one
    // written again before it (a gap it leaves to the one before): only
    // then must the latest picture outlive the next one's arrival.
    bool WouldRepeatLatest(int64_t pts_us) const;

    // Frames handed out, counted from time 0: those before the first
    // picture's (FirstFrame) are never written.
    int64_t FramesOut() const { return next_frame_; }
    // The frame the first picture is written at: 0, or later for an input
    // of one stream whose first picture comes late.
    int64_t FirstFrame() const { return first_frame_; }

private:
    // A time in frames of the output, exactly.
    double FramesOf(int64_t time_us) const;

    FrameRate rate_;
    bool one_per_picture_;
    bool lone_stream_;
    bool holding_ = false;     // a picture has arrived
    int64_t first_frame_ = 0;
    int64_t next_frame_ = 0;   // frames handed out
    int64_t expected_us_ = 0;  // where the last picture ends
};

}  // namespace mediahost
