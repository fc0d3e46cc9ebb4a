// The tracks a scan of a broken file's media data looks for, and what it
// finds of each: the samples, where they lie, and what their timing needs.
#pragma once

#include "platform/qtml/repair/formats/aac_frames.h"
#include "platform/qtml/repair/formats/pcm_layout.h"
#include "platform/qtml/repair/formats/picture_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qtml::repair {

// Leading: a track of one sample that the reference keeps at the very
// start of its media data (a time code's), taken from the same place.
enum class SampleKind { Picture, Aac, Pcm, Leading };

struct FoundSample {
    int64_t pos = 0;
    uint32_t size = 0;
    uint32_t frames = 1;        // sound frames in it (PCM: a chunk's frames, one sample each)
    bool key = false;
    bool intra = false;
    bool segmentStart = false;
    int nalType = -1;
    int64_t order = 0;          // picture order count
    // Bytes skipped as unreadable right before it (its track lost samples
    // there, and their count is not known); 0 when none.
    int64_t lostBytesBefore = 0;
    int64_t lostAt = -1;        // where those bytes began
    // Of a sound sample: the last picture of the timing track found before
    // it in the file (an index into that track's samples), -1 when none.
    int64_t picturesBefore = -1;
};

struct ScanTrack {
    SampleKind kind = SampleKind::Picture;
    int referenceIndex = -1;    // the reference's track (or the described track) it rebuilds
    std::unique_ptr<PictureReader> pictures;
    std::unique_ptr<AacFrames> aac;
    PcmLayout pcm;
    // Pictures: slices each picture of the reference has (0 when it
    // varies); a picture with as many is taken whole without more ado.
    int slicesPerPicture = 0;
    // Sound tracks whose samples the scan cannot tell apart by their bytes
    // share a group (-1: none); the reference's order decides between them.
    int group = -1;
    std::vector<FoundSample> found;
    // Set by the scan when bytes were skipped before this track's next sample.
    int64_t pendingLostBytes = 0;
    int64_t pendingLostAt = -1;
};

// A stretch of the media data taken for no sample.
struct SkippedRange {
    int64_t begin = 0, end = 0;
    bool zeros = false;         // every byte of it is 0
};

}  // namespace qtml::repair
