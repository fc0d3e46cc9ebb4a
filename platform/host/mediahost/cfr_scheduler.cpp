#include "cfr_scheduler.h"

#include "timestamps.h"

namespace mediahost {

int64_t CfrScheduler::SlotOf(int64_t time_us) const {
    return Rescale(time_us, rate_.num, int64_t(rate_.den) * 1000000);
}

int64_t CfrScheduler::Push(int64_t pts_us) {
    int64_t copies = 0;
    if (holding_) {
        const int64_t until = SlotOf(pts_us);
        if (until > next_frame_) copies = until - next_frame_;
    }
    next_frame_ += copies;
    holding_ = true;
    return copies;
}

int64_t CfrScheduler::Finish(int64_t end_us) {
    if (!holding_) return 0;
    holding_ = false;
    int64_t copies = SlotOf(end_us) - next_frame_;
    // A lone picture is shown once even when its time rounds to the end.
    if (copies <= 0) copies = next_frame_ == 0 ? 1 : 0;
    next_frame_ += copies;
    return copies;
}

}  // namespace mediahost
