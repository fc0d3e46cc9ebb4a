// Repairs a recording that lost its index (its movie atom): finds the
// samples in its media data after a reference movie recorded with the same
// settings (or after what the data says of itself), and rebuilds the index.
// The result is an ordinary movie whose samples are the broken file's own
// bytes, where they lie, and a report of what was found and what was not.
#pragma once

#include "platform/qtml/repair/scan/broken_file.h"
#include "platform/qtml/repair/scan/media_data_scan.h"
#include "platform/qtml/repair/movie/rebuilt_movie.h"
#include "platform/qtml/repair/movie/repaired_file.h"
#include "platform/qtml/repair/setup/self_described.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

struct RepairRequest {
    int brokenFd = -1;
    int referenceFd = -1;  // -1: no reference; the broken file must describe itself
    StreamHints hints;     // without a reference: --rate, --audio-format
};

struct TrackReport {
    int number = 0;        // in the repaired movie, from 1
    std::string kind;      // "video", "sound"
    uint32_t format = 0;
    int64_t samples = 0;   // media samples (frames of uncompressed sound)
    int64_t bytes = 0;
    double seconds = 0;
};

struct RepairReport {
    int64_t dataBegin = 0, dataEnd = 0;
    std::vector<TrackReport> tracks;
    std::vector<SkippedRange> skipped;
    int64_t skippedBytes = 0;
    std::vector<std::string> notes;  // tracks left out, guesses, estimates
    int64_t bytesRead = 0;           // of the broken file, by the scan
    double scanSeconds = 0;
};

struct RepairResult {
    bool ok = false;
    std::string error;               // one line, when not ok
    BrokenLayout layout;
    RebuiltMovie movie;
    RepairedFilePlan file;           // the repaired movie as a file
    RepairReport report;
};

RepairResult RepairMovie(const RepairRequest &request);

// The report as lines of text (samples found per track, bytes skipped and
// where, what was left out, guessed or estimated).
std::vector<std::string> ReportLines(const RepairReport &report);

}  // namespace qtml::repair
