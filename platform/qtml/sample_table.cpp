#include "platform/qtml/sample_table.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace qtml {
namespace {

int32_t ClampDuration(int64_t duration) {
    return int32_t(std::clamp<int64_t>(duration, INT32_MIN, INT32_MAX));
}

const AVIndexEntry *EntryAt(const AVStream *stream, size_t i) {
    // The index calls take a mutable stream but only read it.
    return avformat_index_get_entry(const_cast<AVStream *>(stream), int(i));
}

size_t EntryCount(const AVStream *stream) {
    const int count = avformat_index_get_entries_count(stream);
    return count > 0 ? size_t(count) : 0;
}

}  // namespace

void SampleTable::ViewIndex(const AVStream *stream) {
    owned_.clear();
    stream_ = stream;
    count_ = 0;
    entriesSeen_ = stream ? EntryCount(stream) : 0;
    intact_ = true;
    offsets_.clear();
    sharedOffset_ = 0;
    normalised_ = false;
}

bool SampleTable::LastStillInPlace() const {
    if (count_ == 0) return true;
    const AVIndexEntry *e = EntryAt(stream_, count_ - 1);
    return e && e->pos == lastPos_ && e->timestamp == lastTick_ && e->size == lastSize_;
}

bool SampleTable::IndexIntact() const {
    if (!stream_ || !intact_) return intact_;
    return EntryCount(stream_) == entriesSeen_ || LastStillInPlace();
}

bool SampleTable::IsNextEntry(const SampleEntry &packet) const {
    if (count_ >= EntryCount(stream_) || count_ > size_t(INT32_MAX)) return false;
    const AVIndexEntry *e = EntryAt(stream_, count_);
    if (!e || e->pos != packet.pos || e->size != packet.size || e->timestamp != packet.mediaTime) return false;
    if (packet.sync != ((e->flags & AVINDEX_KEYFRAME) != 0) ||
        packet.discarded != ((e->flags & AVINDEX_DISCARD_FRAME) != 0))
        return false;
    // Times that rise from sample to sample need no mending on the media's
    // time line, so each entry can be worked out on its own.
    if (count_ > 0 && e->timestamp <= lastTick_) return false;
    const int64_t offset = packet.displayTime - packet.mediaTime;
    return offset >= INT32_MIN && offset <= INT32_MAX;
}

void SampleTable::AddDisplayOffset(int32_t offset) {
    if (offsets_.empty() && (count_ == 0 || offset == sharedOffset_)) {
        sharedOffset_ = offset;
        return;
    }
    if (offsets_.empty()) offsets_.assign(count_, sharedOffset_);
    offsets_.push_back(offset);
}

void SampleTable::push_back(const SampleEntry &packet) {
    if (!stream_) {
        owned_.push_back(packet);
        return;
    }
    if (!intact_) return;
    const size_t entries = EntryCount(stream_);
    if (entries != entriesSeen_) {
        // Reading added entries (a fragment of the file); those viewed must
        // not have moved.
        intact_ = LastStillInPlace();
        entriesSeen_ = entries;
        if (!intact_) return;
    }
    if (!IsNextEntry(packet)) {
        StopViewing();
        owned_.push_back(packet);
        return;
    }
    AddDisplayOffset(int32_t(packet.displayTime - packet.mediaTime));
    lastPos_ = packet.pos;
    lastTick_ = packet.mediaTime;
    lastSize_ = packet.size;
    lastDuration_ = packet.duration;
    ++count_;
}

void SampleTable::StopViewing() {
    std::deque<SampleEntry> copied;
    for (size_t i = 0; i < count_; ++i) copied.push_back((*this)[i]);
    owned_ = std::move(copied);
    stream_ = nullptr;
    count_ = 0;
    offsets_.clear();
    offsets_.shrink_to_fit();
}

int64_t SampleTable::Units(int64_t ticks) const { return UnitsOfTicks(ticks, unitsPerTickNum_, unitsPerTickDen_); }

int64_t SampleTable::DisplayOffset(size_t i) const { return offsets_.empty() ? sharedOffset_ : offsets_[i]; }

SampleEntry SampleTable::operator[](size_t i) const {
    if (!stream_) return owned_[i];
    const AVIndexEntry *e = EntryAt(stream_, i);
    const AVIndexEntry *next = i + 1 < count_ ? EntryAt(stream_, i + 1) : nullptr;
    SampleEntry s;
    if (!e) return s;
    s.pos = e->pos;
    s.size = e->size;
    s.sync = (e->flags & AVINDEX_KEYFRAME) != 0;
    s.discarded = (e->flags & AVINDEX_DISCARD_FRAME) != 0;
    if (!normalised_) {
        s.mediaTime = e->timestamp;
        s.displayTime = e->timestamp + DisplayOffset(i);
        s.duration = next ? ClampDuration(next->timestamp - e->timestamp) : lastDuration_;
        return s;
    }
    s.mediaTime = Units(e->timestamp - firstTick_);
    s.displayTime = Units(e->timestamp + DisplayOffset(i));
    s.duration = next ? ClampDuration(Units(next->timestamp - firstTick_) - s.mediaTime) : lastDuration_;
    return s;
}

int64_t SampleTable::Normalise(int64_t unitsPerTickNum, int64_t unitsPerTickDen) {
    if (empty()) return 0;
    unitsPerTickNum_ = unitsPerTickNum;
    unitsPerTickDen_ = unitsPerTickDen;
    // Rounded units may fall together where ticks do not; only a table of
    // its own mends them.
    if (stream_ && unitsPerTickDen != 1) StopViewing();
    if (stream_) {
        firstTick_ = EntryAt(stream_, 0)->timestamp;
        normalised_ = true;
        lastDuration_ = ClampDuration(Units(lastDuration_));
        if (lastDuration_ <= 0) lastDuration_ = count_ > 1 ? (*this)[count_ - 2].duration : 1;
        const SampleEntry last = back();
        return last.mediaTime + last.duration;
    }
    auto &samples = owned_;
    const int64_t first = samples.front().mediaTime;
    for (size_t i = 0; i < samples.size(); ++i) {
        auto &s = samples[i];
        s.mediaTime = Units(s.mediaTime - first);
        s.displayTime = Units(s.displayTime);
        s.duration = ClampDuration(Units(s.duration));
        if (i > 0) {
            auto &previous = samples[i - 1];
            if (s.mediaTime <= previous.mediaTime) s.mediaTime = previous.mediaTime + 1;
            previous.duration = ClampDuration(s.mediaTime - previous.mediaTime);
        }
    }
    auto &last = samples.back();
    if (last.duration <= 0) last.duration = samples.size() > 1 ? samples[samples.size() - 2].duration : 1;
    return last.mediaTime + last.duration;
}

int64_t UnitsOfTicks(int64_t ticks, int64_t num, int64_t den) {
    if (den == 1) return ticks * num;
    return av_rescale(ticks, num, den);
}

}  // namespace qtml
