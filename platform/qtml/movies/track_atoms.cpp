#include "platform/qtml/movies/track_atoms.h"

#include <cstring>
#include <string>
#include <vector>

namespace qtml {
namespace {

// Whether data reference `index` (from 1) of a 'dref' atom names another
// file: its self-reference flag is clear and it carries where the data is.
bool ReferenceElsewhere(const Atom &dref, uint16_t index, int *budget) {
    const uint8_t *data;
    size_t size;
    if (!AfterVersion(dref, &data, &size) || size < 4 || index == 0) return false;
    const std::vector<Atom> entries = ChildAtoms(data + 4, size - 4, budget);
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

// The references of a 'tref' atom: an atom for each kind, listing IDs (0
// for a reference no longer used).
std::vector<TrackReference> ReadReferences(const Atom &tref, int *budget) {
    std::vector<TrackReference> references;
    for (const Atom &kind : ChildAtoms(tref.data, tref.size, budget))
        for (size_t at = 0; at + 4 <= kind.size; at += 4)
            if (const int32_t id = int32_t(Big32(kind.data + at)); id != 0)
                references.push_back({kind.type, id});
    return references;
}

TrackAtoms ReadTrack(const Atom &trak, int32_t *id, int *budget) {
    TrackAtoms track;
    *id = 0;
    const std::vector<Atom> parts = ChildAtoms(trak.data, trak.size, budget);
    if (const Atom *tkhd = FindAtom(parts, AtomCode("tkhd"))) {
        const uint8_t version = tkhd->size > 0 ? tkhd->data[0] : 0;
        const size_t at = version == 1 ? 4 + 16 : 4 + 8;
        if (tkhd->size >= at + 4) *id = int32_t(Big32(tkhd->data + at));
    }
    if (const Atom *tref = FindAtom(parts, AtomCode("tref"))) track.references = ReadReferences(*tref, budget);
    const Atom *mdia = FindAtom(parts, AtomCode("mdia"));
    if (!mdia) return track;
    const std::vector<Atom> media = ChildAtoms(mdia->data, mdia->size, budget);
    const Atom *hdlr = FindAtom(media, AtomCode("hdlr"));
    if (hdlr && hdlr->size >= 12) track.handler = Big32(hdlr->data + 8);
    const bool video = track.handler == AtomCode("vide");
    const Atom *minf = FindAtom(media, AtomCode("minf"));
    if (!minf) return track;
    const std::vector<Atom> info = ChildAtoms(minf->data, minf->size, budget);
    const Atom *stbl = FindAtom(info, AtomCode("stbl"));
    const std::vector<Atom> table =
        stbl ? ChildAtoms(stbl->data, stbl->size, budget) : std::vector<Atom>{};
    track.table = ReadSampleTableAtoms(table);
    const Atom *stsd = FindAtom(table, AtomCode("stsd"));
    const uint8_t *list;
    size_t listSize;
    if (!stsd || !AfterVersion(*stsd, &list, &listSize) || listSize < 4) return track;
    const std::vector<Atom> descriptions = ChildAtoms(list + 4, listSize - 4, budget);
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
    const Atom *dinf = FindAtom(info, AtomCode("dinf"));
    const std::vector<Atom> references =
        dinf ? ChildAtoms(dinf->data, dinf->size, budget) : std::vector<Atom>{};
    const Atom *dref = FindAtom(references, AtomCode("dref"));
    track.dataElsewhere = dref && ReferenceElsewhere(*dref, reference, budget);
    return track;
}

}  // namespace

MovieAtoms ReadMovieAtoms(int fd) { return MovieAtomsOf(ReadMovieAtom(fd)); }

MovieAtoms MovieAtomsOf(const std::vector<uint8_t> &movie) {
    MovieAtoms movieAtoms;
    int budget = kMostAtoms;
    for (const Atom &atom : ChildAtoms(movie.data(), movie.size(), &budget)) {
        if (atom.type == AtomCode("mvex")) movieAtoms.fragmented = true;
        if (atom.type != AtomCode("trak")) continue;
        int32_t id = 0;
        TrackAtoms track = ReadTrack(atom, &id, &budget);
        if (id != 0) movieAtoms.tracks.emplace(id, std::move(track));
    }
    return movieAtoms;
}

}  // namespace qtml
