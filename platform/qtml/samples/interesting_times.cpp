// Interesting times: the starts of samples as the movie shows them, in
// display order and movie time, searched forward (rate >= 0) or backward.
#include "platform/qtml/movies/file_movie.h"

#include <algorithm>
#include <optional>

namespace {

using qtml::DisplayedSample;
using qtml::FileTrack;

// The sample a search from `time` finds in one track, if any.
std::optional<DisplayedSample> Search(const FileTrack &track, int16_t flags, TimeValue time, Fixed rate) {
    const auto &shown = track.displayed;
    // A step has to leave the sample it starts on, so nextTimeStep overrides nextTimeEdgeOK;
    // otherwise stepping from a sample's start would find that sample again.
    const bool edgeOK = (flags & nextTimeEdgeOK) && !(flags & nextTimeStep);
    const bool syncOnly = (flags & nextTimeSyncSample) != 0;
    auto qualifies = [&](const DisplayedSample &s) {
        return !syncOnly || track.media.samples[size_t(s.sampleIndex)].sync;
    };
    if (rate >= 0) {
        // With samples at 0, 20 and 40, a search from 20 finds 20 when the edge counts and 40 when
        // it doesn't.
        for (size_t i = edgeOK ? shown.FirstFrom(time) : shown.FirstAfter(time); i < shown.size(); ++i) {
            const DisplayedSample s = shown[i];
            if (qualifies(s)) return s;
        }
        return std::nullopt;
    }
    // Here `i` is one past the first candidate, so the two lookups swap roles: from 20, FirstAfter
    // gives 2 and the search begins at 20, while FirstFrom gives 1 and it begins at 0. Testing
    // before the decrement ends the loop at index 0, and at once when nothing lies before `time`.
    for (size_t i = edgeOK ? shown.FirstAfter(time) : shown.FirstFrom(time); i-- > 0;) {
        const DisplayedSample s = shown[i];
        if (qualifies(s)) return s;
    }
    return std::nullopt;
}

// At least one kind of time must be asked for; nextTimeEdgeOK alone only modifies a search and is
// refused with paramErr.
bool Wanted(int16_t flags) {
    return (flags & (nextTimeMediaSample | nextTimeStep | nextTimeSyncSample | nextTimeMediaEdit |
                     nextTimeTrackEdit)) != 0;
}

// A time of -1 with duration 0 stands for nothing found; either pointer may be null.
void Report(const std::optional<DisplayedSample> &found, TimeValue *interestingTime,
            TimeValue *interestingDuration) {
    if (interestingTime) *interestingTime = found ? found->time : -1;
    if (interestingDuration) *interestingDuration = found ? found->duration : 0;
}

}  // namespace

extern "C" {

// The outputs are set to "nothing found" before the checks, so a refused call leaves no stale
// values. A search that finds nothing still ends with noErr, so callers must look at the time.
void GetTrackNextInterestingTime(Track theTrack, int16_t interestingTimeFlags, TimeValue time,
                                 Fixed rate, TimeValue *interestingTime,
                                 TimeValue *interestingDuration) {
    FileTrack *track = qtml::AsFileTrack(theTrack);
    Report(std::nullopt, interestingTime, interestingDuration);
    if (!track) return qtml::SetMoviesError(invalidTrack);
    if (!Wanted(interestingTimeFlags)) return qtml::SetMoviesError(paramErr);
    Report(Search(*track, interestingTimeFlags, time, rate), interestingTime, interestingDuration);
    qtml::SetMoviesError(noErr);
}

void GetMovieNextInterestingTime(Movie theMovie, int16_t interestingTimeFlags, int16_t numMediaTypes,
                                 const OSType *whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue *interestingTime, TimeValue *interestingDuration) {
    qtml::FileMovie *movie = qtml::AsFileMovie(theMovie);
    Report(std::nullopt, interestingTime, interestingDuration);
    if (!movie) return qtml::SetMoviesError(invalidMovie);
    if (!Wanted(interestingTimeFlags)) return qtml::SetMoviesError(paramErr);

    auto ofType = [&](const FileTrack &t) {
        // Without a list of types, or with a count of 0 or less, tracks of every type match.
        if (numMediaTypes <= 0 || !whichMediaTypes) return true;
        return std::find(whichMediaTypes, whichMediaTypes + numMediaTypes, t.media.mediaType) !=
               whichMediaTypes + numMediaTypes;
    };
    // Enabled tracks take part; when none of the asked types is enabled,
    // all of them do, so a movie whose only video is disabled still steps.
    bool anyEnabled = false;
    for (const auto &t : movie->tracks) anyEnabled |= ofType(*t) && t->enabled;

    std::optional<DisplayedSample> best;
    for (const auto &t : movie->tracks) {
        if (!ofType(*t) || (anyEnabled && !t->enabled)) continue;
        const std::optional<DisplayedSample> found = Search(*t, interestingTimeFlags, time, rate);
        // The nearest time in the search direction wins: if two tracks find 40 and 25, forward
        // takes 25 and backward 40. The strict comparison keeps the earlier track on a tie, and
        // its duration is the one reported.
        if (found && (!best || (rate >= 0 ? found->time < best->time : found->time > best->time)))
            best = found;
    }
    Report(best, interestingTime, interestingDuration);
    qtml::SetMoviesError(noErr);
}

}  // extern "C"
