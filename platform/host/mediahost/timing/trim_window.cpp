#include "platform/host/mediahost/timing/trim_window.h"

#include "platform/host/mediahost/timing/timestamps.h"

#include <algorithm>

namespace mediahost {

bool TrimWindow::Keep(DecodedItem *item) {
    return item->is_video ? KeepPicture(item) : KeepSound(item);
}

bool TrimWindow::KeepPicture(DecodedItem *item) {
    const int64_t t = item->pts_us - video_start_us_;
    if (t < 0) return false;  // decoded only to reach the start
    if (span_.length_us != INT64_MAX && t >= span_.length_us) {
        video_done_ = true;
        return false;
    }
    item->pts_us = t;
    if (item->next_us != DecodedItem::kNotSaid) item->next_us -= video_start_us_;
    if (span_.length_us != INT64_MAX)
        item->duration_us = std::min(item->duration_us, span_.length_us - t);
    return true;
}

bool TrimWindow::KeepSound(DecodedItem *item) {
    if (sample_rate_ <= 0 || channels_ <= 0) return false;
    if (audio_done_) return false;
    const size_t frame_bytes = static_cast<size_t>(channels_) * 2;
    const int64_t frames = static_cast<int64_t>(item->data.size() / frame_bytes);
    // The block's first sample on the new time line. Block times are whole
    // microseconds, within half a sample of their sample: the block's and
    // the start's sample numbers are rounded each on their own, as ffmpeg
    // rounds the start.
    const int64_t first = Rescale(item->pts_us, sample_rate_, 1000000) -
                          Rescale(audio_start_us_, sample_rate_, 1000000);
    // Sound before the start is cut to the sample.
    const int64_t from = std::max<int64_t>(0, -first);
    if (from >= frames) return false;
    int64_t to = frames;
    if (span_.length_us != INT64_MAX) {
        // As ffmpeg: the stretch lasts its length from the first sample kept,
        // and the output stops once the sound written reaches that length
        // from the start, the block that reaches it kept whole. (The two
        // differ when the sound begins after the start.)
        const int64_t limit = Rescale(span_.length_us, sample_rate_, 1000000);
        if (first_kept_ == INT64_MIN) first_kept_ = first + from;
        if (first + from - first_kept_ >= limit) {
            audio_done_ = true;
            return false;
        }
        to = std::min(frames, first_kept_ + limit - first);
        const int64_t end = first + to;
        // The sound written reaches the length: nothing after this block.
        if (to < frames || (__int128)end * 1000000 >= (__int128)span_.length_us * sample_rate_)
            audio_done_ = true;
    }
    if (to <= from) return false;
    item->data.erase(item->data.begin() + static_cast<long>(static_cast<size_t>(to) * frame_bytes),
                     item->data.end());
    item->data.erase(item->data.begin(),
                     item->data.begin() + static_cast<long>(static_cast<size_t>(from) * frame_bytes));
    item->pts_us = Rescale(first + from, 1000000, sample_rate_);
    item->duration_us = Rescale(to - from, 1000000, sample_rate_);
    return true;
}

}  // namespace mediahost
