// Walking the atoms of a QuickTime file's movie atom, read from the file's
// own bytes: for what libavformat does not hand on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml {

inline uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t Big16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint64_t Big64(const uint8_t *p) { return uint64_t(Big32(p)) << 32 | Big32(p + 4); }

constexpr uint32_t AtomCode(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// One atom: its type and its payload within a buffer.
struct Atom {
    uint32_t type;
    const uint8_t *data;
    size_t size;
};

// Enough for any real movie's atoms; a hostile one with more is read no
// further.
constexpr int kMostAtoms = 1 << 20;

// The atoms laid one after the other in [data, data + size); each one found
// takes one from `budget`, and none are taken once it is spent.
std::vector<Atom> ChildAtoms(const uint8_t *data, size_t size, int *budget);

// The first atom of `type`, or null.
const Atom *FindAtom(const std::vector<Atom> &atoms, uint32_t type);

// A full atom's payload after its version and flags.
bool AfterVersion(const Atom &atom, const uint8_t **data, size_t *size);

// The movie atom's payload, read from the file open as `fd`; empty when
// there is none, or it is too large to be read whole.
std::vector<uint8_t> ReadMovieAtom(int fd);

}  // namespace qtml
