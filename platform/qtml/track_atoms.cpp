#include "platform/qtml/track_atoms.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qtml {
namespace {

// Enough for any real movie's atoms; a hostile one with more is read no
// further.
constexpr int kMostAtoms = 1 << 20;
// The largest movie atom read whole.
constexpr int64_t kLargestMovieAtom = int64_t(1) << 28;

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Big16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

// One atom: its type and its payload within a buffer.
struct Atom {
    uint32_t type;
    const uint8_t *data;
    size_t size;
};

constexpr uint32_t Code(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// The atoms laid one after the other in [data, data + size).
std::vector<Atom> Children(const uint8_t *data, size_t size, int *budget) {
    std::vector<Atom> atoms;
    for (size_t at = 0; at + 8 <= size && (*budget)-- > 0;) {
        uint64_t length = Big32(data + at);
        size_t header = 8;
        if (length == 1) {
            if (at + 16 > size) break;
            length = uint64_t(Big32(data + at + 8)) << 32 | Big32(data + at + 12);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) break;
        atoms.push_back({Big32(data + at + 4), data + at + header, size_t(length) - header});
        at += size_t(length);
    }
    return atoms;
}

const Atom *Find(const std::vector<Atom> &atoms, uint32_t type) {
    for (const Atom &a : atoms)
        if (a.type == type) return &a;
    return nullptr;
}

// The movie atom's payload, read from the file; empty when there is none.
std::vector<uint8_t> MovieAtom(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int64_t fileSize = st.st_size;
    for (int64_t at = 0, atoms = 0; at + 8 <= fileSize && atoms < kMostAtoms; ++atoms) {
        uint8_t header[16];
        if (pread(fd, header, sizeof header, at) < 8) break;
        uint64_t length = Big32(header);
        int64_t headerSize = 8;
        if (length == 1) {
            length = uint64_t(Big32(header + 8)) << 32 | Big32(header + 12);
            headerSize = 16;
        } else if (length == 0) {
            length = uint64_t(fileSize - at);
        }
        if (length < uint64_t(headerSize) || length > uint64_t(fileSize - at)) break;
        if (Big32(header + 4) == Code("moov")) {
            const int64_t payload = int64_t(length) - headerSize;
            if (payload > kLargestMovieAtom) return {};
            std::vector<uint8_t> bytes(static_cast<size_t>(payload));
            if (pread(fd, bytes.data(), bytes.size(), at + headerSize) != ssize_t(bytes.size()))
                return {};
            return bytes;
        }
        at += int64_t(length);
    }
    return {};
}

// A full atom's payload after its version and flags.
bool AfterVersion(const Atom &atom, const uint8_t **data, size_t *size) {
    if (atom.size < 4) return false;
    *data = atom.data + 4;
    *size = atom.size - 4;
    return true;
}

// Whether data reference `index` (from 1) of a 'dref' atom names another
// file: its self-reference flag is clear and it carries where the data is.
bool ReferenceElsewhere(const Atom &dref, uint16_t index, int *budget) {
    const uint8_t *data;
    size_t size;
    if (!AfterVersion(dref, &data, &size) || size < 4 || index == 0) return false;
    const std::vector<Atom> entries = Children(data + 4, size - 4, budget);
    if (index > entries.size()) return false;
    const Atom &entry = entries[index - 1];
    if (entry.size < 4) return false;
    const bool self = (Big32(entry.data) & 1) != 0;
    const uint8_t *location = entry.data + 4;
    const size_t locationSize = entry.size - 4;
    // A location that is empty or a lone NUL is the file itself, as readers
    // take it.
    const bool located = locationSize > 1 || (locationSize == 1 && location[0] != 0);
    return !self && located;
}

TrackAtoms ReadTrack(const Atom &trak, int32_t *id, int *budget) {
    TrackAtoms track;
    *id = 0;
    const std::vector<Atom> parts = Children(trak.data, trak.size, budget);
    if (const Atom *tkhd = Find(parts, Code("tkhd"))) {
        const uint8_t version = tkhd->size > 0 ? tkhd->data[0] : 0;
        const size_t at = version == 1 ? 4 + 16 : 4 + 8;
        if (tkhd->size >= at + 4) *id = int32_t(Big32(tkhd->data + at));
    }
    const Atom *mdia = Find(parts, Code("mdia"));
    if (!mdia) return track;
    const std::vector<Atom> media = Children(mdia->data, mdia->size, budget);
    const Atom *hdlr = Find(media, Code("hdlr"));
    const bool video = hdlr && hdlr->size >= 12 && Big32(hdlr->data + 8) == Code("vide");
    const Atom *minf = Find(media, Code("minf"));
    if (!minf) return track;
    const std::vector<Atom> info = Children(minf->data, minf->size, budget);
    const Atom *stbl = Find(info, Code("stbl"));
    const std::vector<Atom> table =
        stbl ? Children(stbl->data, stbl->size, budget) : std::vector<Atom>{};
    const Atom *stsd = Find(table, Code("stsd"));
    const uint8_t *list;
    size_t listSize;
    if (!stsd || !AfterVersion(*stsd, &list, &listSize) || listSize < 4) return track;
    const std::vector<Atom> descriptions = Children(list + 4, listSize - 4, budget);
    if (descriptions.empty()) return track;
    // A sample entry: 6 reserved bytes and its data reference index; a
    // picture's then version, revision, vendor, two qualities, its size.
    const Atom &first = descriptions[0];
    if (first.size < 8) return track;
    const uint16_t reference = Big16(first.data + 6);
    if (video && first.size >= 8 + 16 + 4) {
        track.width = Big16(first.data + 24);
        track.height = Big16(first.data + 26);
    }
    const Atom *dinf = Find(info, Code("dinf"));
    const std::vector<Atom> references =
        dinf ? Children(dinf->data, dinf->size, budget) : std::vector<Atom>{};
    const Atom *dref = Find(references, Code("dref"));
    track.dataElsewhere = dref && ReferenceElsewhere(*dref, reference, budget);
    return track;
}

}  // namespace

std::map<int32_t, TrackAtoms> ReadTrackAtoms(int fd) {
    std::map<int32_t, TrackAtoms> tracks;
    const std::vector<uint8_t> movie = MovieAtom(fd);
    int budget = kMostAtoms;
    for (const Atom &atom : Children(movie.data(), movie.size(), &budget)) {
        if (atom.type != Code("trak")) continue;
        int32_t id = 0;
        const TrackAtoms track = ReadTrack(atom, &id, &budget);
        if (id != 0) tracks.emplace(id, track);
    }
    return tracks;
}

}  // namespace qtml
