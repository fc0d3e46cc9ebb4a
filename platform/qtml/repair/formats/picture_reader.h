// Finds the pictures of one video track in a file's media data: whether a
// whole picture begins at a position, where it ends, and what its timing
// needs. Pictures are read on trial (nothing changes until one is taken),
// so that a scan can try every track at a position.
#pragma once

#include "platform/qtml/repair/scan/file_window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qtml::repair {

struct Picture {
    int64_t pos = 0;
    int64_t end = 0;
    bool keyPicture = false;    // a decoder can start here (IDR, IRAP; every JPEG picture)
    bool intra = false;         // coded without reference to others
    bool segmentStart = false;  // display order starts afresh here
    int slices = 0;
    // Whether its own syntax shows it whole (a JPEG's end marker); else a
    // scan takes it whole only when its slices are as many as the
    // reference's pictures have, or something of the movie follows it.
    bool selfDelimited = false;
    int width = 0, height = 0;  // JPEG
    int nalType = -1;           // of the first slice
    uint32_t sliceType = 0;
    // In-band parameter sets, as stored (NAL units without length), to be
    // taken into the track's when the picture is.
    std::vector<std::vector<uint8_t>> parameterSets;
    // Internal to the reader: what its timing needs of the first slice.
    std::shared_ptr<const void> firstSlice;
};

class PictureReader {
public:
    virtual ~PictureReader() = default;

    // The whole picture that begins at `pos`, or false.
    virtual bool Read(FileWindow &file, int64_t pos, Picture *out) const = 0;
    // Whether a picture may begin at `pos`, from its first few bytes only.
    virtual bool MayBegin(FileWindow &file, int64_t pos) const = 0;
    // Takes a picture read by Read, in decode order: its parameter sets
    // take effect; gives its picture order count (0 without one).
    virtual int64_t Take(const Picture &picture) = 0;
    // Whether `picture` can come right after the last one taken, nothing
    // lost between (H.264's frame numbers count on; HEVC's order counts
    // stay close). Where sound ends at a picture, this keeps bytes of sound
    // that happen to parse as a picture from being taken for one.
    virtual bool Continues(const Picture &picture) const = 0;
    // The wrap of the order counts Take gives (see NalSyntax); 0 for none.
    virtual int64_t OrderCycle() const = 0;
};

// Pictures of length-prefixed NAL units (`lengthSize` 1, 2 or 4 bytes)
// over `syntax`, none larger than `largest` bytes.
class NalSyntax;
std::unique_ptr<PictureReader> MakeNalPictureReader(std::unique_ptr<NalSyntax> syntax, int lengthSize,
                                                    uint32_t largest);

// JPEG pictures ('jpeg', 'mjpa': one or two fields each) found by their
// markers; of `width` x `height` when these are not 0.
std::unique_ptr<PictureReader> MakeJpegPictureReader(int width, int height, uint32_t largest);

}  // namespace qtml::repair
