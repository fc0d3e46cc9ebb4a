/*
 * Lays a media's samples on the movie's time line, either worked out per lookup from the media's
 * sample table or read from a sorted list. Build chooses between the two; until it runs the set is
 * empty. It keeps a pointer to the media and a count of its samples, so the media must stay in
 * place, and a changed sample table needs another Build. Searches go through Split, which relies
 * on shown times that don't decrease; Build makes sure of that by checking them or by sorting.
 */
#include "platform/qtml/samples/displayed_samples.h"
#include "platform/qtml/movies/file_movie.h"

#include <algorithm>

namespace qtml {

int64_t DisplayedSamples::TimeOf(size_t sampleIndex) const {
    return Rescale(media_->samples.DisplayTimeAt(sampleIndex), movieScale_, media_->scale,
                   Rounding::Nearest);
}

// A sample lasts until the next one shown begins; the last one, or one the
// next shares its time with, keeps its own duration.
TimeValue DisplayedSamples::DurationOf(size_t sampleIndex, int64_t time, int64_t next) const {
    int64_t d = next - time;
    if (d <= 0)
        d = Rescale(media_->samples[sampleIndex].duration, movieScale_, media_->scale,
                    Rounding::Nearest);
    // Rounding can leave a short sample with no length, so it gets at least 1: a duration of 10 at
    // media scale 30000 is 0.2 units at movie scale 600, rounds to 0 and becomes 1. One of 1001
    // gives 20.
    return TimeValue(std::clamp<int64_t>(d, 1, INT32_MAX));
}

void DisplayedSamples::Build(const FileMedia &media, TimeScale movieScale) {
    media_ = &media;
    movieScale_ = movieScale;
    listed_.clear();
    // Samples the edits exclude at the start (sound's priming) are left out
    // without a list; any elsewhere need one.
    first_ = 0;
    while (first_ < media.samples.size() && media.samples[first_].discarded) ++first_;
    count_ = media.samples.size() - first_;
    listedOnly_ = false;
    int64_t previous = INT64_MIN;
    for (size_t i = first_; i < media.samples.size() && !listedOnly_; ++i) {
        const int64_t t = TimeOf(i);
        // An excluded sample after the first one shown, a time beyond 32 bits or a time that runs
        // backwards (frames stored out of display order) each force the list. Equal times don't.
        listedOnly_ = media.samples[i].discarded || t < INT32_MIN || t > INT32_MAX || t < previous;
        previous = t;
    }
    if (!listedOnly_) return;

    for (size_t i = 0; i < media.samples.size(); ++i) {
        if (media.samples[i].discarded) continue;
        const int64_t t = TimeOf(i);
        if (t < INT32_MIN || t > INT32_MAX) continue;
        listed_.push_back({TimeValue(t), 0, int32_t(i)});
    }
    auto earlier = [](const DisplayedSample &a, const DisplayedSample &b) { return a.time < b.time; };
    // The stable sort keeps samples that share a time in decode order.
    if (!std::is_sorted(listed_.begin(), listed_.end(), earlier))
        std::stable_sort(listed_.begin(), listed_.end(), earlier);
    for (size_t i = 0; i < listed_.size(); ++i) {
        // The last sample gets its own time as the next one, so the difference is 0 and DurationOf
        // falls back to the sample's own duration.
        const int64_t next = i + 1 < listed_.size() ? listed_[i + 1].time : listed_[i].time;
        listed_[i].duration = DurationOf(size_t(listed_[i].sampleIndex), listed_[i].time, next);
    }
}

DisplayedSample DisplayedSamples::operator[](size_t i) const {
    if (listedOnly_) return listed_[i];
    const size_t sample = first_ + i;
    const int64_t t = TimeOf(sample);
    const int64_t next = i + 1 < count_ ? TimeOf(sample + 1) : t;
    return {TimeValue(t), DurationOf(sample, t, next), int32_t(sample)};
}

TimeValue DisplayedSamples::ShownTime(size_t i) const {
    return listedOnly_ ? listed_[i].time : TimeValue(TimeOf(first_ + i));
}

template <typename Before>
size_t DisplayedSamples::Split(Before before) const {
    // Where the last search ended, or just after it: the next step.
    const size_t hint = lastFound_.load(std::memory_order_relaxed);
    for (const size_t i : {hint, hint + 1}) {
        if (i > size()) break;
        // A guess is accepted only when its neighbours on both sides confirm it, so a hint left
        // from before a Build or by another thread costs a search but can't give a wrong answer.
        // That is also why relaxed ordering is enough.
        if ((i == 0 || before(ShownTime(i - 1))) && (i == size() || !before(ShownTime(i)))) {
            lastFound_.store(i, std::memory_order_relaxed);
            return i;
        }
    }
    size_t low = 0, high = size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (before(ShownTime(mid))) low = mid + 1;
        else high = mid;
    }
    lastFound_.store(low, std::memory_order_relaxed);
    return low;
}

// With samples shown at 0, 20 and 40, FirstAfter(20) is 2 and FirstFrom(20) is 1; FirstAfter(40)
// is 3, which is size().
size_t DisplayedSamples::FirstAfter(TimeValue time) const {
    return Split([time](TimeValue t) { return t <= time; });
}

size_t DisplayedSamples::FirstFrom(TimeValue time) const {
    return Split([time](TimeValue t) { return t < time; });
}

}  // namespace qtml
