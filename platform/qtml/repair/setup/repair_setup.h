// What a repair needs before it scans a broken file: the tracks to look
// for with their readers, the rules of the scan, and for each track what
// its samples' timing follows. Learnt from a reference movie (its own
// samples are read as the broken file's will be, which checks the readers
// against it), or from the broken file itself when it describes itself.
#pragma once

#include "platform/qtml/repair/scan/media_data_scan.h"
#include "platform/qtml/repair/setup/reference_movie.h"
#include "platform/qtml/repair/scan/scan_tracks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

// Which pictures are sync samples, by what they are.
struct SyncRule {
    bool keyPictures = true;    // IDR, IRAP, JPEG
    bool intraPictures = false; // intra coded but not key pictures
    bool others = false;
};

struct TrackTiming {
    uint32_t timeScale = 0;
    uint32_t sampleDuration = 0;  // media units a sample (a picture, an AAC frame, a PCM frame)
    // Display offset of a picture shown in its decode place (the delay
    // B-frames add), media units.
    int32_t displayShift = 0;
    bool hasDisplayOffsets = false;
    // Picture order counts go up by this from a picture to the next shown
    // (0: they do not go up evenly; display order then comes from ranks).
    int64_t pocStep = 0;
    // Where the order counts wrap (see NalSyntax::OrderCycle); 0: never.
    int64_t orderCycle = 0;
    SyncRule sync;
    bool allSync = true;
    std::vector<Edit> edits;
    // Of a track that describes itself: the order counts' step, the delay
    // of display and the edit that hides it are learnt from the pictures
    // found rather than from a reference.
    bool learnOrder = false;
    // Where the track's first sample lies on the movie's clock: its media
    // time at the start of the first edit that shows media, and the empty
    // edits before it (movie units).
    int64_t editMediaTime = 0;
    int64_t emptyBefore = 0;
};

// How the reference lays its tracks' samples out.
struct InterleaveFacts {
    // Every sample lies in the order of the decode times on the movie's
    // clock (a tie goes to the earlier track), as muxers interleave.
    bool byDecodeTime = false;
    double agreement = 0;  // the share of samples in that order
};

struct RepairSetup {
    std::vector<ScanTrack> tracks;
    std::vector<TrackTiming> timing;  // one for each track
    ScanRules rules;
    InterleaveFacts interleave;
    uint32_t movieTimeScale = 600;
    // Tracks of the reference that are not looked for, each with why.
    std::vector<std::string> leftOut;
    // Things guessed rather than known (a frame rate, a PCM layout).
    std::vector<std::string> guesses;
    uint32_t largestSample = 0;  // bytes: the window of a scan holds twice this
};

// Sets up a repair after `reference` (read from the file open as `fd`).
// False with the reason when no track of it can be looked for.
bool SetUpFromReference(const ReferenceMovie &reference, int fd, RepairSetup *out, std::string *why);

// The most common value, 0 for none.
uint32_t MostCommon(const std::vector<uint32_t> &values);

}  // namespace qtml::repair
