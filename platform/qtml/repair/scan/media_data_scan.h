// Scans a broken file's media data for the samples of its tracks: a
// picture where one begins whole, else a run of sound up to the next
// picture, else bytes that are no sample, skipped up to the next picture.
#pragma once

#include "platform/qtml/repair/scan/file_window.h"
#include "platform/qtml/repair/scan/scan_tracks.h"

#include <cstdint>
#include <vector>

namespace qtml::repair {

struct ScanRules {
    // A track whose one sample lies at the start of the media data, and
    // that sample's size (-1: none).
    int leadingTrack = -1;
    uint32_t leadingSize = 0;
    // The most bytes of sound that lie between two pictures; a run that no
    // picture closes within them is taken frame by frame.
    int64_t longestRun = 64 << 10;
    // Lengths of sound runs seen most in the reference, tried first.
    std::vector<int64_t> usualRuns;
    // For each group of sound tracks the bytes cannot tell apart: the
    // order in which their samples follow each other in every run (the
    // reference's), or empty when the reference keeps no such order (then
    // the group's samples are found but kept for no track).
    std::vector<std::vector<int>> groupOrder;
};

struct ScanOutcome {
    std::vector<SkippedRange> skipped;
    int64_t droppedSamples = 0;  // found, of tracks that cannot be told apart
    bool readFailed = false;     // the file could not be read to its end
};

ScanOutcome ScanMediaData(FileWindow &file, std::vector<ScanTrack> &tracks, const ScanRules &rules);

}  // namespace qtml::repair
