/*
 * Builds sample description entries byte by byte: both builders append big-endian fields in a
 * fixed order, then the atoms that follow them. The size covers the whole entry, so it starts as
 * four zero bytes and is filled in last, after the final append.
 */
#include "platform/qtml/repair/setup/described_entries.h"

#include "platform/qtml/movies/movie_atoms.h"

#include <algorithm>

namespace qtml::repair {
namespace {

// Appends the low `bytes` bytes of `v`, highest first, and drops what lies above them: 0x200 in 4
// bytes gives 00 00 02 00.
void Put(std::vector<uint8_t> &b, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void SetSize(std::vector<uint8_t> &b) {
    const uint32_t n = uint32_t(b.size());
    b[0] = uint8_t(n >> 24), b[1] = uint8_t(n >> 16), b[2] = uint8_t(n >> 8), b[3] = uint8_t(n);
}

}  // namespace

std::vector<uint8_t> PictureEntry(uint32_t format, int width, int height, const std::string &name,
                                  const std::vector<uint8_t> &extensions) {
    std::vector<uint8_t> e;
    Put(e, 0, 4);
    Put(e, format, 4);
    Put(e, 0, 6);            // reserved
    Put(e, 1, 2);            // data reference
    Put(e, 0, 4);            // version, revision
    Put(e, 0, 4);            // vendor
    Put(e, 0, 4);            // temporal quality
    Put(e, 0x200, 4);        // spatial quality: normal
    Put(e, uint32_t(width), 2);
    Put(e, uint32_t(height), 2);
    Put(e, 0x00480000, 4);   // 72 dpi
    Put(e, 0x00480000, 4);
    Put(e, 0, 4);            // data size
    Put(e, 1, 2);            // frames a sample
    // The name field takes 32 bytes whatever the name's length, a count and 31 characters: a name
    // of 4 is followed by 27 zeros, and the extensions begin at byte 86.
    const size_t n = std::min<size_t>(name.size(), 31);
    e.push_back(uint8_t(n));
    e.insert(e.end(), name.begin(), name.begin() + long(n));
    e.insert(e.end(), 31 - n, 0);
    Put(e, 24, 2);           // depth
    Put(e, 0xFFFF, 2);       // no colour table
    e.insert(e.end(), extensions.begin(), extensions.end());
    SetSize(e);
    return e;
}

std::vector<uint8_t> PcmEntry(const PcmLayout &l) {
    std::vector<uint8_t> e;
    Put(e, 0, 4);
    Put(e, PcmFormatCode(l), 4);
    Put(e, 0, 6);
    Put(e, 1, 2);
    Put(e, 0, 2);            // version 0
    Put(e, 0, 2);
    Put(e, 0, 4);
    Put(e, uint32_t(l.channels), 2);
    Put(e, uint32_t(l.bits), 2);
    Put(e, 0, 2);            // compression id
    Put(e, 0, 2);            // packet size
    // The rate is 16.16 fixed point: 48000 becomes 0xBB800000.
    Put(e, uint64_t(uint32_t(l.sampleRate) << 16), 4);
    if (l.bits > 16 && !l.bigEndian) {
        // 'enda': the samples are little-endian.
        const uint8_t enda[10] = {0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 1};
        e.insert(e.end(), enda, enda + 10);
    }
    SetSize(e);
    return e;
}

}  // namespace qtml::repair
