// A media's sample table. Most QuickTime and MP4 files list every sample in
// their header, and libavformat keeps that list as the stream's index for as
// long as the file stays open: while the packets a file gives are exactly its
// index entries, the table is a view of the index plus the one thing the
// index lacks, each sample's display time. Other tables hold their own
// entries, packed to 16 bytes while decode times rise (durations follow
// from the next sample's time, display times are kept as offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

struct AVStream;

namespace qtml {

// One media sample. Times are in the media's time scale: `mediaTime` on the
// media's own time line (the first sample at 0, decode order), `displayTime`
// on the movie's time line, where the file's edits put the sample. Its bytes
// are not kept: the media's sample source reads them when they are wanted.
struct SampleEntry {
    // A long file has hundreds of thousands of these: 32 bytes each.
    int64_t pos : 62;        // file offset of the data (of its packet's frame in framed containers), -1 unknown
    bool sync : 1;
    bool discarded : 1;      // excluded by the edits: decoded but never shown
    int64_t mediaTime = 0;
    int64_t displayTime = 0;
    int32_t size = 0;
    int32_t duration = 0;    // at most INT32_MAX media units

    SampleEntry() : pos(-1), sync(false), discarded(false) {}
};
static_assert(sizeof(SampleEntry) == 32, "sample tables of long files stay small");

class SampleTable {
public:
    // Walks the table by index; entries come by value.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = SampleEntry;
        using difference_type = std::ptrdiff_t;
        using reference = SampleEntry;
        struct pointer {
            SampleEntry entry;
            const SampleEntry *operator->() const { return &entry; }
        };

        const_iterator() = default;
        const_iterator(const SampleTable *table, size_t index) : table_(table), index_(index) {}
        SampleEntry operator*() const { return (*table_)[index_]; }
        pointer operator->() const { return {(*table_)[index_]}; }
        SampleEntry operator[](difference_type n) const { return (*table_)[size_t(difference_type(index_) + n)]; }
        const_iterator &operator++() { ++index_; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
        const_iterator &operator--() { --index_; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --index_; return old; }
        const_iterator &operator+=(difference_type n) { index_ = size_t(difference_type(index_) + n); return *this; }
        const_iterator &operator-=(difference_type n) { return *this += -n; }
        const_iterator operator+(difference_type n) const { const_iterator r = *this; return r += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i + n; }
        const_iterator operator-(difference_type n) const { const_iterator r = *this; return r -= n; }
        difference_type operator-(const_iterator other) const { return difference_type(index_) - difference_type(other.index_); }
        bool operator==(const_iterator other) const { return index_ == other.index_; }
        bool operator!=(const_iterator other) const { return index_ != other.index_; }
        bool operator<(const_iterator other) const { return index_ < other.index_; }
        bool operator>(const_iterator other) const { return index_ > other.index_; }
        bool operator<=(const_iterator other) const { return index_ <= other.index_; }
        bool operator>=(const_iterator other) const { return index_ >= other.index_; }

    private:
        const SampleTable *table_ = nullptr;
        size_t index_ = 0;
    };

    // Samples come as the file's packets give them (decode time, display
    // time and duration in stream ticks) until Normalise puts them onto the
    // media's time line. While the table views `stream`'s index, a sample
    // that is its next entry is only counted; without one (null) the table
    // packs its entries into 16 bytes each while their decode times rise.
    void ViewIndex(const AVStream *stream);
    void push_back(const SampleEntry &packet);
    // Before Normalise: the last sample lasts `ticks`, where its packet
    // gave it another length.
    void SetLastDuration(int32_t ticks);

    // Whether the table still views the index: the index was not replaced
    // under it while the file was read (only entries added after the ones it
    // views). A table that lost its index must be built again.
    bool IndexIntact() const;
    bool ViewsIndex() const { return store_ == Store::Index; }
    bool HoldsWholeEntries() const { return store_ == Store::Own; }

    // Puts the times into media units, `unitsPerTickNum` / `unitsPerTickDen`
    // of them per stream tick, on a time line whose first sample is at 0;
    // each sample lasts until the next begins, the last keeps the duration
    // its packet gives. Returns where the last sample ends.
    int64_t Normalise(int64_t unitsPerTickNum, int64_t unitsPerTickDen);

    size_t size() const { return store_ == Store::Own ? owned_.size() : count_; }
    bool empty() const { return size() == 0; }
    SampleEntry operator[](size_t i) const;
    int64_t DisplayTimeAt(size_t i) const;  // (*this)[i].displayTime, without the rest
    SampleEntry front() const { return (*this)[0]; }
    SampleEntry back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // Where the entries are: packed by the table, in the index it views, or
    // as whole entries (times that do not rise, or that packing cannot hold).
    enum class Store { Packed, Index, Own };

    // A packed or viewed entry before its times are worked out.
    struct Ticked {
        int64_t pos = -1;
        int64_t tick = 0;
        int32_t size = 0;
        bool sync = false;
        bool discarded = false;
    };
    struct PackedSample {
        int64_t pos : 62;
        bool sync : 1;
        bool discarded : 1;
        int32_t size;
        int32_t tickOffset;  // after the first tick of its block
    };
    static_assert(sizeof(PackedSample) == 16, "packed entries take 16 bytes");
    static constexpr size_t kBlock = 256;  // samples that share a first tick

    Ticked TickedAt(size_t i) const;
    int64_t TickAt(size_t i) const;
    bool Holds(const SampleEntry &packet, int32_t *displayOffset) const;
    bool IsNextEntry(const SampleEntry &packet) const;
    bool LastStillInPlace() const;
    int64_t DisplayOffset(size_t i) const;
    int64_t Units(int64_t ticks) const;
    void AddDisplayOffset(int32_t offset);
    void TakeOwnership();  // copies the packed or viewed entries into whole ones

    Store store_ = Store::Packed;
    std::deque<SampleEntry> owned_;  // decode order; grows without copying what it holds
    std::deque<PackedSample> packed_;
    std::vector<int64_t> blockTicks_;

    // The index view: the first `count_` entries of `stream_`'s index.
    const AVStream *stream_ = nullptr;
    size_t entriesSeen_ = 0;           // the index's length when the last sample was counted
    bool intact_ = true;

    // Packed and viewed entries alike.
    size_t count_ = 0;
    int64_t lastPos_ = 0;              // the last sample counted, to see that it did not move
    int64_t lastTick_ = 0;
    int32_t lastSize_ = 0;
    int32_t sharedOffset_ = 0;         // display minus decode time, ticks, while all samples share it
    std::vector<int32_t> offsets_;     // each sample's, once they differ
    int32_t lastDuration_ = 0;         // the last sample's: its packet's ticks, media units once normalised
    bool normalised_ = false;
    int64_t firstTick_ = 0;
    int64_t unitsPerTickNum_ = 1;
    int64_t unitsPerTickDen_ = 1;
};

// Media time units of `ticks` stream ticks, `num` / `den` units each,
// rounded to the nearest.
int64_t UnitsOfTicks(int64_t ticks, int64_t num, int64_t den);

}  // namespace qtml
