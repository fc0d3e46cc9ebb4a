#include "platform/qtml/samples/missing_display_times.h"

#include <algorithm>

namespace qtml {

void MissingDisplayTimes::Add(const SampleEntry &sample, bool hasDisplayTime, const Release &release) {
    ++samples_;
    if (hasDisplayTime) ++timed_;
    // A picture of the kind others are predicted from: no display time, or
    // one later than its decode time.
    const bool anchor = !hasDisplayTime || sample.displayTime > sample.mediaTime;
    const bool waitingBefore = std::any_of(pending_.begin(), pending_.end(),
                                           [](const Pending &p) { return p.waiting; });
    if (waitingBefore && (anchor || ++waitedFor_ > kMaxWait)) {
        for (Pending &p : pending_) {
            if (!p.waiting) continue;
            p.waiting = false;
            if (anchor) p.sample.displayTime = sample.mediaTime;
        }
        waitedFor_ = 0;
    }
    // Only in a stream that shows some pictures later than it decodes them
    // does a missing time lie ahead; elsewhere the decode time is it.
    if (hasDisplayTime && sample.displayTime > sample.mediaTime) delayed_ = true;
    pending_.push_back({sample, !hasDisplayTime && delayed_});
    lastEnd_ = sample.mediaTime + std::max<int32_t>(sample.duration, 0);
    ReleaseReady(release);
}

void MissingDisplayTimes::Finish(const Release &release) {
    for (Pending &p : pending_) {
        if (p.waiting) p.sample.displayTime = std::max(lastEnd_, p.sample.mediaTime);
        p.waiting = false;
    }
    ReleaseReady(release);
    waitedFor_ = 0;
}

void MissingDisplayTimes::ReleaseReady(const Release &release) {
    while (!pending_.empty() && !pending_.front().waiting) {
        release(pending_.front().sample);
        pending_.pop_front();
    }
}

}  // namespace qtml
