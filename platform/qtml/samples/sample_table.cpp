/*
 * Stores samples compactly and works out each entry's times when it is asked for. ViewIndex starts
 * the table and chooses between viewing a stream's index and packing entries; push_back then
 * appends in decode order. The first packet the compact form cannot hold makes TakeOwnership copy
 * what came before into whole entries, and the table stays that way until ViewIndex is called
 * again. Normalise comes after the last sample: compact tables only note the scale and convert on
 * reading, whole entries are rewritten in place.
 */
#include "platform/qtml/samples/sample_table.h"
#include "platform/qtml/time_rescale.h"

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

// `later` - `earlier` when it fits 32 bits.
bool Difference32(int64_t later, int64_t earlier, int32_t *out) {
    // Extreme timestamps can overflow even 64 bits, so the subtraction itself is checked before
    // the range. On failure `out` is left as it was.
    int64_t d = 0;
    if (__builtin_sub_overflow(later, earlier, &d) || d < INT32_MIN || d > INT32_MAX) return false;
    *out = int32_t(d);
    return true;
}

}  // namespace

// Starts an empty table. The last sample's position, tick and size are not reset, as they are read
// only once count_ is above 0.
void SampleTable::ViewIndex(const AVStream *stream) {
    store_ = stream ? Store::Index : Store::Packed;
    owned_.clear();
    packed_.clear();
    blockTicks_.clear();
    stream_ = stream;
    entriesSeen_ = stream ? EntryCount(stream) : 0;
    intact_ = true;
    count_ = 0;
    offsets_.clear();
    sharedOffset_ = 0;
    normalised_ = false;
}

// The last viewed entry stands for those before it. With 100 viewed, an entry inserted at place 40
// moves the last from 99 to 100, and the comparison at 99 shows it; entries added behind it change
// nothing.
bool SampleTable::LastStillInPlace() const {
    if (count_ == 0) return true;
    const AVIndexEntry *e = EntryAt(stream_, count_ - 1);
    return e && e->pos == lastPos_ && e->timestamp == lastTick_ && e->size == lastSize_;
}

bool SampleTable::IndexIntact() const {
    if (store_ != Store::Index || !intact_) return intact_;
    return EntryCount(stream_) == entriesSeen_ || LastStillInPlace();
}

// Reading the table later gives the index's fields instead of the packet's, so position, size,
// decode time and both flags must agree. Duration is not compared, as it comes from the next
// entry's time.
bool SampleTable::IsNextEntry(const SampleEntry &packet) const {
    if (count_ >= EntryCount(stream_)) return false;
    const AVIndexEntry *e = EntryAt(stream_, count_);
    if (!e || e->pos != packet.pos || e->size != packet.size || e->timestamp != packet.mediaTime) return false;
    return packet.sync == ((e->flags & AVINDEX_KEYFRAME) != 0) &&
           packet.discarded == ((e->flags & AVINDEX_DISCARD_FRAME) != 0);
}

// Whether the packed or viewed store can hold the packet as its next sample.
bool SampleTable::Holds(const SampleEntry &packet, int32_t *displayOffset) const {
    if (count_ >= size_t(INT32_MAX) || packet.size < 0) return false;
    // Times that rise from sample to sample need no mending on the media's
    // time line, so each entry can be worked out on its own.
    if (count_ > 0 && packet.mediaTime <= lastTick_) return false;
    if (!Difference32(packet.displayTime, packet.mediaTime, displayOffset)) return false;
    if (store_ == Store::Index) return IsNextEntry(packet);
    int32_t offset = 0;
    // The sample that opens a block sets the block's tick itself; the others must lie within 32
    // bits of it.
    return count_ % kBlock == 0 || Difference32(packet.mediaTime, blockTicks_.back(), &offset);
}

// Must run before count_ goes up, since count_ is the number of earlier samples to fill in. Three
// samples sharing offset 0 followed by one with 512 turn sharedOffset_ into the list 0, 0, 0, 512.
void SampleTable::AddDisplayOffset(int32_t offset) {
    if (offsets_.empty() && (count_ == 0 || offset == sharedOffset_)) {
        sharedOffset_ = offset;
        return;
    }
    if (offsets_.empty()) offsets_.assign(count_, sharedOffset_);
    offsets_.push_back(offset);
}

void SampleTable::push_back(const SampleEntry &packet) {
    if (store_ == Store::Own) {
        owned_.push_back(packet);
        return;
    }
    if (store_ == Store::Index) {
        // Once the index has changed under the view, further packets are dropped; IndexIntact
        // tells the caller.
        if (!intact_) return;
        const size_t entries = EntryCount(stream_);
        if (entries != entriesSeen_) {
            // Reading added entries (a fragment of the file); those viewed
            // must not have moved.
            intact_ = LastStillInPlace();
            entriesSeen_ = entries;
            if (!intact_) return;
        }
    }
    int32_t displayOffset = 0;
    if (!Holds(packet, &displayOffset)) {
        TakeOwnership();
        owned_.push_back(packet);
        return;
    }
    if (store_ == Store::Packed) {
        // The block's tick has to be in place before tickOffset is taken from it: sample 256 opens
        // a block with offset 0, and one 512 ticks later stores 512.
        if (count_ % kBlock == 0) blockTicks_.push_back(packet.mediaTime);
        PackedSample p;
        p.pos = packet.pos;
        p.sync = packet.sync;
        p.discarded = packet.discarded;
        p.size = packet.size;
        p.tickOffset = int32_t(packet.mediaTime - blockTicks_.back());
        packed_.push_back(p);
    }
    AddDisplayOffset(displayOffset);
    lastPos_ = packet.pos;
    lastTick_ = packet.mediaTime;
    lastSize_ = packet.size;
    lastDuration_ = packet.duration;
    ++count_;
}

void SampleTable::SetLastDuration(int32_t ticks) {
    if (empty() || normalised_) return;
    if (store_ == Store::Own)
        owned_.back().duration = ticks;
    else
        lastDuration_ = ticks;
}

void SampleTable::TakeOwnership() {
    std::deque<SampleEntry> copied;
    // Entries are read through operator[], which goes by store_, so copying comes before the
    // switch to Own and before the stores are emptied. Swapping with empty containers gives their
    // memory back.
    for (size_t i = 0; i < count_; ++i) copied.push_back((*this)[i]);
    owned_ = std::move(copied);
    store_ = Store::Own;
    std::deque<PackedSample>().swap(packed_);
    std::vector<int64_t>().swap(blockTicks_);
    std::vector<int32_t>().swap(offsets_);
    stream_ = nullptr;
    count_ = 0;
}

// For packed and viewed tables only. If the index no longer has the entry, the defaults come back:
// position -1, tick 0, size 0.
SampleTable::Ticked SampleTable::TickedAt(size_t i) const {
    Ticked t;
    if (store_ == Store::Packed) {
        const PackedSample &p = packed_[i];
        t.pos = p.pos;
        t.tick = blockTicks_[i / kBlock] + p.tickOffset;
        t.size = p.size;
        t.sync = p.sync;
        t.discarded = p.discarded;
    } else if (const AVIndexEntry *e = EntryAt(stream_, i)) {
        t.pos = e->pos;
        t.tick = e->timestamp;
        t.size = e->size;
        t.sync = (e->flags & AVINDEX_KEYFRAME) != 0;
        t.discarded = (e->flags & AVINDEX_DISCARD_FRAME) != 0;
    }
    return t;
}

int64_t SampleTable::TickAt(size_t i) const {
    if (store_ == Store::Packed) return blockTicks_[i / kBlock] + packed_[i].tickOffset;
    const AVIndexEntry *e = EntryAt(stream_, i);
    return e ? e->timestamp : 0;
}

int64_t SampleTable::Units(int64_t ticks) const { return UnitsOfTicks(ticks, unitsPerTickNum_, unitsPerTickDen_); }

int64_t SampleTable::DisplayOffset(size_t i) const { return offsets_.empty() ? sharedOffset_ : offsets_[i]; }

SampleEntry SampleTable::operator[](size_t i) const {
    if (store_ == Store::Own) return owned_[i];
    const Ticked t = TickedAt(i);
    const bool last = i + 1 >= count_;
    SampleEntry s;
    s.pos = t.pos;
    s.size = t.size;
    s.sync = t.sync;
    s.discarded = t.discarded;
    if (!normalised_) {
        s.mediaTime = t.tick;
        s.displayTime = t.tick + DisplayOffset(i);
        s.duration = last ? lastDuration_ : ClampDuration(TickAt(i + 1) - t.tick);
        return s;
    }
    // Only the media time counts from the first sample; the display time is already on the movie's
    // time line. At 2 units per tick with first tick 100, tick 150 with offset 10 gives media time
    // 100 and display time 320.
    s.mediaTime = Units(t.tick - firstTick_);
    s.displayTime = Units(t.tick + DisplayOffset(i));
    s.duration = last ? lastDuration_ : ClampDuration(Units(TickAt(i + 1) - firstTick_) - s.mediaTime);
    return s;
}

int64_t SampleTable::DisplayTimeAt(size_t i) const {
    if (store_ == Store::Own) return owned_[i].displayTime;
    const int64_t tick = TickAt(i) + DisplayOffset(i);
    return normalised_ ? Units(tick) : tick;
}

int64_t SampleTable::Normalise(int64_t unitsPerTickNum, int64_t unitsPerTickDen) {
    if (empty()) return 0;
    // Rounded units may fall together where ticks do not; only whole
    // entries mend them.
    if (store_ != Store::Own && unitsPerTickDen != 1) TakeOwnership();
    unitsPerTickNum_ = unitsPerTickNum;
    unitsPerTickDen_ = unitsPerTickDen;
    if (store_ != Store::Own) {
        firstTick_ = TickAt(0);
        normalised_ = true;
        lastDuration_ = ClampDuration(Units(lastDuration_));
        // A last sample without a length borrows the one before it, already in media units as
        // normalised_ is set, or lasts 1 unit when it is alone.
        if (lastDuration_ <= 0) lastDuration_ = count_ > 1 ? (*this)[count_ - 2].duration : 1;
        const SampleEntry last = back();
        return last.mediaTime + last.duration;
    }
    auto &samples = owned_;
    // Taken before the loop, which overwrites the first sample's time in its first turn.
    const int64_t first = samples.front().mediaTime;
    for (size_t i = 0; i < samples.size(); ++i) {
        auto &s = samples[i];
        s.mediaTime = Units(s.mediaTime - first);
        s.displayTime = Units(s.displayTime);
        s.duration = ClampDuration(Units(s.duration));
        if (i > 0) {
            auto &previous = samples[i - 1];
            // Keeps media times strictly rising. At a third of a unit per tick, ticks 0, 1, 2, 3
            // round to 0, 0, 1, 1 and become 0, 1, 2, 3. The previous duration is set afterwards,
            // so that it ends where this sample now begins.
            if (s.mediaTime <= previous.mediaTime) s.mediaTime = previous.mediaTime + 1;
            previous.duration = ClampDuration(s.mediaTime - previous.mediaTime);
        }
    }
    auto &last = samples.back();
    if (last.duration <= 0) last.duration = samples.size() > 1 ? samples[samples.size() - 2].duration : 1;
    return last.mediaTime + last.duration;
}

int64_t UnitsOfTicks(int64_t ticks, int64_t num, int64_t den) {
    return Rescale(ticks, num, den, Rounding::Nearest);
}

}  // namespace qtml
