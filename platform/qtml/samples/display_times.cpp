// QuickTime 7's display-time calls for movies made from files: a track's
// time in its media's display time, and the sample shown at a display time.
// A track here shows its media on the movie's time line as the file's edits
// put it, so a track time is its media's display time in the movie's units.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/time_rescale.h"

#include <algorithm>

namespace {

using qtml::FileMedia;
using qtml::FileTrack;

// The track whose media this is.
const FileTrack *TrackOf(const FileMedia &media) {
    if (!media.movie) return nullptr;
    for (const auto &track : media.movie->tracks)
        if (&track->media == &media) return track.get();
    return nullptr;
}

int64_t DisplayTimeOf(const FileMedia &media, const qtml::DisplayedSample &shown) {
    return media.samples.DisplayTimeAt(size_t(shown.sampleIndex));
}

// The index among the shown samples of the last one that starts at or before
// `displayTime` (media units), or size() when none does. Shown samples are in
// display order.
size_t LastShownFrom(const FileTrack &track, int64_t displayTime) {
    const auto &shown = track.displayed;
    size_t low = 0, high = shown.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (DisplayTimeOf(track.media, shown[mid]) <= displayTime) low = mid + 1;
        else high = mid;
    }
    return low == 0 ? shown.size() : low - 1;
}

}  // namespace

extern "C" {

TimeValue64 TrackTimeToMediaDisplayTime(TimeValue64 value, Track theTrack) {
    const FileTrack *track = qtml::AsFileTrack(theTrack);
    if (!track) {
        qtml::SetMoviesError(invalidTrack);
        return -1;
    }
    qtml::SetMoviesError(noErr);
    const auto &shown = track->displayed;
    if (value < INT32_MIN || value > INT32_MAX) return -1;
    const size_t next = shown.FirstAfter(TimeValue(value));
    if (next == 0) return -1;  // before the first sample shown
    const qtml::DisplayedSample at = shown[next - 1];
    const int64_t start = DisplayTimeOf(track->media, at);
    // A sample's own start is exact; a time inside it is rounded down, but
    // never before the sample it falls in.
    if (at.time == value) return start;
    const TimeScale movieScale = track->movie ? track->movie->scale : 0;
    if (movieScale <= 0) return start;
    return std::max(start, qtml::Rescale(value, track->media.scale, movieScale,
                                         qtml::Rounding::TowardMinusInfinity));
}

void MediaDisplayTimeToSampleNum(Media theMedia, TimeValue64 displayTime, SInt64 *sampleNum,
                                 TimeValue64 *sampleDisplayTime,
                                 TimeValue64 *sampleDisplayDuration) {
    if (sampleNum) *sampleNum = -1;
    if (sampleDisplayTime) *sampleDisplayTime = -1;
    if (sampleDisplayDuration) *sampleDisplayDuration = 0;
    const FileMedia *media = qtml::AsFileMedia(theMedia);
    const FileTrack *track = media ? TrackOf(*media) : nullptr;
    if (!track) return qtml::SetMoviesError(invalidMedia);
    const size_t i = LastShownFrom(*track, displayTime);
    if (i >= track->displayed.size()) return qtml::SetMoviesError(invalidTime);
    const qtml::DisplayedSample at = track->displayed[i];
    const int64_t start = DisplayTimeOf(*media, at);
    // Shown until the next sample shown begins; the last for its own length.
    int64_t length = i + 1 < track->displayed.size()
                         ? DisplayTimeOf(*media, track->displayed[i + 1]) - start
                         : 0;
    if (length <= 0) length = media->samples[size_t(at.sampleIndex)].duration;
    if (displayTime >= start + length) return qtml::SetMoviesError(invalidTime);
    if (sampleNum) *sampleNum = SInt64(at.sampleIndex) + 1;
    if (sampleDisplayTime) *sampleDisplayTime = start;
    if (sampleDisplayDuration) *sampleDisplayDuration = length;
    qtml::SetMoviesError(noErr);
}

}  // extern "C"
