#include "platform/host/mediahost/timing/rate_choice.h"

#include "platform/host/mediahost/timing/frame_rate.h"

namespace mediahost {

// A container's rate above this is a clock, not a frame rate.
constexpr double kMaxPlausibleFps = 300;

bool PlausibleFrameRate(FrameRate rate) {
    return rate.valid() && static_cast<double>(rate.num) / rate.den <= kMaxPlausibleFps;
}

RateChoice RateFromTimestamps(FrameRate declared, FrameRate probed,
                              const std::vector<int64_t> &times) {
    const FrameRate estimate = EstimateFrameRate(times);
    if (PlausibleFrameRate(estimate)) return {estimate, false};
    // A high declared rate that the pictures are really spaced at is their
    // frame rate, not a clock: taken exactly, as ffmpeg takes it.
    for (const FrameRate rate : {declared, probed})
        if (PicturesKeepRate(times, rate)) return {rate, false};
    // Timestamps denser than any frame rate (or none to go by): each
    // picture is written once, at the fallback rate, rather than most of
    // them dropped.
    return {kFallbackRate, times.size() >= 2};
}

bool ChooseFrameRate(FrameRate declared, const std::function<FrameRate()> &probe_exact,
                     InputSession &input, std::deque<DecodedItem> *read_ahead,
                     RateChoice *choice, std::string *error) {
    if (PlausibleFrameRate(declared)) {
        *choice = {declared, false};
        return true;
    }
    // The module's reader gives microsecond times only: the exact rate is
    // asked for, else estimated from the first pictures.
    const FrameRate probed = probe_exact();
    if (PlausibleFrameRate(probed)) {
        *choice = {probed, false};
        return true;
    }
    std::vector<int64_t> times;
    DecodedItem item;
    while (times.size() < kRateLookahead) {
        const InputSession::Read r = input.Next(&item, error);
        if (r == InputSession::Read::Error) return false;
        if (r != InputSession::Read::Packet) break;  // the end (a cut is met again later)
        if (item.is_video) times.push_back(item.pts_us);
        read_ahead->push_back(std::move(item));
        item = DecodedItem{};
    }
    *choice = RateFromTimestamps(declared, probed, times);
    return true;
}

}  // namespace mediahost
