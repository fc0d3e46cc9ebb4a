// The samples of a track as the movie shows them: in display order on the
// movie's time line, those the edits exclude left out. Most tracks show
// their samples in decode order, one after the other, leaving out at most
// some at the start; for those nothing is listed and each entry is worked
// out from the media's sample table, so that a long track's samples are
// held once, not twice.
#pragma once

#include "quicktime/Movies.h"

#include <atomic>
#include <cstddef>
#include <deque>

namespace qtml {

struct FileMedia;

// A sample as it appears on the movie's time line, for interesting times.
struct DisplayedSample {
    TimeValue time;      // movie time units
    TimeValue duration;
    int32_t sampleIndex;  // into FileMedia::samples
};

class DisplayedSamples {
public:
    // Puts the media's samples onto the movie's time line of `movieScale`.
    void Build(const FileMedia &media, TimeScale movieScale);

    size_t size() const { return listedOnly_ ? listed_.size() : count_; }
    bool empty() const { return size() == 0; }
    DisplayedSample operator[](size_t i) const;
    DisplayedSample back() const { return (*this)[size() - 1]; }

    // The index of the first sample shown after `time` / at or after it;
    // size() when there is none. A caller stepping through the samples one
    // by one finds each next to the last found, without a search.
    size_t FirstAfter(TimeValue time) const;
    size_t FirstFrom(TimeValue time) const;

private:
    int64_t TimeOf(size_t sampleIndex) const;
    TimeValue ShownTime(size_t i) const;  // of the i-th sample shown
    // The i that splits the samples shown into those before it, which
    // `before` holds of, and the rest.
    template <typename Before>
    size_t Split(Before before) const;
    TimeValue DurationOf(size_t sampleIndex, int64_t time, int64_t next) const;

    const FileMedia *media_ = nullptr;
    TimeScale movieScale_ = 1;
    size_t first_ = 0;                    // samples before it are excluded, without a list
    size_t count_ = 0;
    bool listedOnly_ = false;             // the order or the set differs from the media's
    std::deque<DisplayedSample> listed_;
    mutable std::atomic<size_t> lastFound_{0};  // where the last search ended
};

}  // namespace qtml
