// The top-level layout of a movie file that lost its index: the atoms up
// to its media data, where that data lies (all of the rest of the file
// when its size was never written), and whether a movie atom is there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qtml::repair {

struct BrokenLayout {
    int64_t fileSize = 0;
    int64_t mdatAt = -1;         // the media data atom
    int headerSize = 8;          // its header: 8 bytes, or 16 with a 64-bit size
    int64_t dataBegin = 0, dataEnd = 0;  // its payload as far as the file holds it
    bool sizeUnset = false;      // its size field is 0 (never written)
    bool cutShort = false;       // its size says more than the file holds
    // An 8-byte 'free' or 'wide' atom right before it, which a 64-bit size
    // can take over; -1 when there is none.
    int64_t spareBefore = -1;
    bool hasMovieAtom = false;
    int64_t moreAtomsAt = -1;    // atoms after the media data, not looked into
    std::vector<uint8_t> ftyp;   // whole, when the file begins with one
};

// Reads the layout of the file open as `fd`. False with the reason when it
// is no QuickTime-family file with media data.
bool ReadBrokenLayout(int fd, BrokenLayout *out, std::string *why);

// Whether the file open as `fd` is a QuickTime-family file whose media
// data is there but whose movie atom is not: a recording that lost its
// index, which only a repair can read.
bool LacksMovieIndex(int fd);

}  // namespace qtml::repair
