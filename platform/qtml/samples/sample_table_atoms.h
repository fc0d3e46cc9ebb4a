// What a QuickTime track's sample table atoms say of its samples that
// libavformat's index of the file does not keep: each sample's display
// offset (its 'ctts'), and where each sample lies, so that the index's
// entries (which edits may rearrange) can be matched to the samples they
// are. Only what a table built from the index needs is kept, and the
// positions only for a track with display offsets.
#pragma once

#include "platform/qtml/movies/movie_atoms.h"

#include <cstdint>
#include <vector>

namespace qtml {

struct SampleTableAtoms {
    // Parsed without a fault, in a layout the index can be matched to:
    // one sample description, sizes in an 'stsz', at most one 'ctts'.
    bool usable = false;
    uint32_t sampleCount = 0;
    // An 'stss' that lists no sample at all: libavformat then looks for key
    // frames in the pictures themselves.
    bool emptySyncTable = false;
    // The display offsets as libavformat takes them from the 'ctts': one a
    // sample (empty when the track has none, or they are not taken), and
    // the shift that makes the most negative of them 0.
    std::vector<int32_t> displayOffsets;
    int32_t displayShift = 0;
    // Of a track with display offsets: each sample's position and size.
    std::vector<int64_t> positions;
    std::vector<uint32_t> sizes;
};

// Reads the atoms of one 'stbl' (its children).
SampleTableAtoms ReadSampleTableAtoms(const std::vector<Atom> &table);

}  // namespace qtml
