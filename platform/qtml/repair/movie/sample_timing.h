// Gives the samples a scan found their times: decode times from their
// order and each track's sample duration, display offsets of pictures from
// their order counts, and across damage the samples lost there, counted
// from what survives around it where that tells, else estimated from the
// bytes lost (and said to be estimated).
#pragma once

#include "platform/qtml/repair/movie/rebuilt_movie.h"
#include "platform/qtml/repair/setup/repair_setup.h"

#include <string>
#include <vector>

namespace qtml::repair {

struct TimingOutcome {
    std::vector<std::vector<RebuiltSample>> samples;  // one table for each scanned track
    std::vector<std::string> estimates;               // what was estimated, one line each
    // The tracks' timing as used: for tracks that learn their order from
    // the pictures found, with what was learnt.
    std::vector<TrackTiming> timing;
};

TimingOutcome TimeSamples(const RepairSetup &setup, const std::vector<ScanTrack> &tracks);

// The edits a rebuilt track gets after the reference's: its empty edits and
// the start of its first edit that shows media, run to `shownEnd`, where
// the last sample shown ends (media units).
std::vector<Edit> CarriedEdits(const TrackTiming &timing, int64_t shownEnd, uint32_t movieTimeScale);

// Where the last sample of `samples` to be shown ends: the latest display
// time plus duration.
int64_t ShownEnd(const std::vector<RebuiltSample> &samples);

}  // namespace qtml::repair
