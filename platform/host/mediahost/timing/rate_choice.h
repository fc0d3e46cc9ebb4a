// The constant frame rate a conversion writes its pictures at: the rate the
// input's reader declares when it is one, else the file's exact rate as a
// look at it finds, else what the first pictures' timestamps show.
#pragma once

#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/mediahost/timing/cfr_scheduler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace mediahost {

struct RateChoice {
    FrameRate rate;
    // Timestamps denser than any frame rate: each picture is written once.
    bool one_frame_per_picture = false;
};

// The rate written when nothing better is known.
constexpr FrameRate kFallbackRate{25, 1};
// Pictures read ahead to estimate the frame rate from their timestamps.
constexpr size_t kRateLookahead = 25;

// Whether `rate` is a frame rate rather than a container's clock (some
// report 1000/1 or 90000/1, to which repeating pictures would only bloat the
// output).
bool PlausibleFrameRate(FrameRate rate);

// The choice from the first pictures' timestamps `times`, once neither the
// declared rate nor the probed one (invalid when there was none) is
// plausible: the rate the timestamps show; else a declared or probed rate
// that the pictures really keep (slow-motion phones record 480 fps); else
// the fallback rate, one frame per picture when there are pictures to go by.
RateChoice RateFromTimestamps(FrameRate declared, FrameRate probed,
                              const std::vector<int64_t> &times);

// The whole choice. `probe_exact` (asked only when `declared` is not
// plausible) gives the file's exact rate, invalid when it finds none. The
// pictures read to estimate the rate are left in `read_ahead`, in the
// input's order, for the conversion to take first. False on a read error.
bool ChooseFrameRate(FrameRate declared, const std::function<FrameRate()> &probe_exact,
                     InputSession &input, std::deque<DecodedItem> *read_ahead,
                     RateChoice *choice, std::string *error);

}  // namespace mediahost
