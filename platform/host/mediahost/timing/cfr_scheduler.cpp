#include "platform/host/mediahost/timing/cfr_scheduler.h"

#include <algorithm>
#include <cmath>

namespace mediahost {

namespace {

// Rounded as ffmpeg rounds these counts: in single precision, ties to even.
int64_t Round(double x) { return std::llrint(static_cast<float>(x)); }

// A picture whose time lies further than this from where the one before it
// ends carries a damaged time, not a gap: ffmpeg drops such timestamps (its
// default -dts_error_threshold, 30 hours) and the picture follows on.
constexpr double kTimeJumpLimitUs = 30.0 * 3600 * 1e6;

// ffmpeg nudges every picture's time in frames up by this much before it
// compares it with the output's frames.
constexpr double kFfmpegTimeNudge = 1.0 / (1 << 17);

}  // namespace

double CfrScheduler::FramesOf(int64_t time_us) const {
    return static_cast<double>(time_us) * rate_.num / (static_cast<double>(rate_.den) * 1e6);
}

CfrFrames CfrScheduler::Push(int64_t pts_us, int64_t duration_us) {
    int64_t copies = 0;        // of the new picture
    int64_t held_more = 0;     // of the one before it, filling a gap
    if (holding_ && std::fabs(double(pts_us) - double(expected_us_)) > kTimeJumpLimitUs)
        pts_us = expected_us_;
    const int64_t frame_us = rate_.valid() ? int64_t(1e6 * rate_.den / rate_.num) : 0;
    expected_us_ = pts_us + (duration_us > 0 ? duration_us : frame_us);
    if (one_per_picture_) {
        copies = 1;
    } else {
        // The picture's duration in whole frames; one that rounds to none,
        // or is not known, counts as a frame.
        double duration = 1;
        if (duration_us > 0 && Round(FramesOf(duration_us)) > 0)
            duration = static_cast<double>(Round(FramesOf(duration_us)));
        double drift = FramesOf(pts_us) - static_cast<double>(next_frame_);
        if (!holding_ && lone_stream_ && drift + kFfmpegTimeNudge >= 0.5) {
            // The output begins at the first picture's own frame.
            first_frame_ = next_frame_ = std::llrint(FramesOf(pts_us) + kFfmpegTimeNudge);
            drift = 0;
        }
        const double reach = drift + duration;
        // A picture a little early is clipped to the next frame.
        if (drift < 0 && reach > 0) drift = 0;
        if (reach < -1.1) {
            copies = 0;
        } else if (reach > 1.1) {
            copies = Round(reach);
            if (drift > 1.1) held_more = std::min(copies, Round(drift - 0.6));
        } else {
            copies = 1;
        }
        // With nothing held yet, the first picture fills the gap itself.
        if (!holding_) held_more = 0;
        copies -= held_more;
    }
    next_frame_ += held_more + copies;
    holding_ = true;
    return {held_more, copies};
}

bool CfrScheduler::WouldRepeatLatest(int64_t pts_us) const {
    if (!holding_ || one_per_picture_) return false;
    // A damaged time follows straight on (see Push).
    if (std::fabs(double(pts_us) - double(expected_us_)) > kTimeJumpLimitUs) return false;
    return FramesOf(pts_us) - static_cast<double>(next_frame_) > 1.1;
}

}  // namespace mediahost
