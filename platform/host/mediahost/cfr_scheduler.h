// Constant frame rate from pictures with timestamps: output frame k shows the
// last source picture whose time, rounded to the output's frame grid, is at
// or before k. Pictures are repeated to fill gaps (also before the first one,
// from time 0) and dropped when a later one takes their slot.
#pragma once

#include <cstdint>

namespace mediahost {

struct FrameRate {
    int num = 0;  // frames ...
    int den = 1;  // ... per this many seconds
    bool valid() const { return num > 0 && den > 0; }
};

class CfrScheduler {
public:
    explicit CfrScheduler(FrameRate rate) : rate_(rate) {}

    // A new picture at `pts_us` arrives. Returns how many times the picture
    // held so far is to be written now (0 drops it); the new one is held next.
    int64_t Push(int64_t pts_us);
    // The video ends at `end_us`: how many times the held picture is written.
    int64_t Finish(int64_t end_us);

    int64_t FramesOut() const { return next_frame_; }
    // The output frame slot of a time: rounded to the nearest frame.
    int64_t SlotOf(int64_t time_us) const;

private:
    FrameRate rate_;
    bool holding_ = false;
    int64_t next_frame_ = 0;
};

}  // namespace mediahost
