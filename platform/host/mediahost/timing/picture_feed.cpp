#include "platform/host/mediahost/timing/picture_feed.h"

#include <algorithm>

namespace mediahost {

PictureFeed::PictureFeed(RateChoice rate, bool lone_stream, int64_t length_us, Writer write)
    : rate_(rate.rate), cfr_(rate.rate, rate.one_frame_per_picture, lone_stream),
      length_us_(length_us), write_(std::move(write)) {}

bool PictureFeed::WriteFrames(const uint8_t *i420, int64_t copies, std::string *error) {
    // Frames before the first picture's are not written (see CfrScheduler).
    const int64_t next = std::max(frames_out_, cfr_.FirstFrame());
    if (length_us_ < INT64_MAX) {
        const __int128 scaled = (__int128)length_us_ * rate_.num;
        const __int128 per = (__int128)rate_.den * 1000000;
        const int64_t last_frame = int64_t((scaled + per - 1) / per);
        copies = std::max<int64_t>(0, std::min(copies, last_frame - next));
    }
    if (copies > 0) frames_out_ = next;
    for (int64_t i = 0; i < copies; ++i)
        if (!write_(i420, frames_out_++, error)) return false;
    return true;
}

bool PictureFeed::Push(DecodedItem &item, std::string *error) {
    // Time 0 is the input's start: pictures that start later hold their
    // first one from there, as ffmpeg's constant-rate outputs do.
    const CfrFrames frames = cfr_.Push(item.pts_us, item.duration_us);
    // A gap is the picture before's to fill. It was not kept only when its
    // reader said this one would come sooner (a picture after it could
    // not be had): this one fills the gap then, as it fills a lost one's.
    const uint8_t *before = held_kept_ ? held_.data.data() : item.Bytes();
    if (!WriteFrames(before, frames.previous, error) ||
        !WriteFrames(item.Bytes(), frames.current, error))
        return false;
    // Kept only when the next picture may leave it a gap to fill: where its
    // reader says the next one comes, or wherever, when it does not say.
    held_kept_ = item.next_us == DecodedItem::kNotSaid || cfr_.WouldRepeatLatest(item.next_us);
    if (!held_kept_) return true;
    if (item.lent) held_.data.assign(item.lent, item.lent + item.lent_size);
    else held_.data.swap(item.data);
    return true;
}

}  // namespace mediahost
