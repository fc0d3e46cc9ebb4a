/*
 * Builds the whole 'moov' atom in memory from a RebuiltMovie. WriteMovieAtom goes through the
 * tracks twice: first for the longest duration, the next track ID and the IDs present, then to
 * write each track. Movie, track and media headers come from the reference or, when empty, from a
 * builder that leaves the duration zero, and both go through WithDuration. Nested atoms share one
 * AtomWriter, whose End measures up to the buffer's current end, so an atom has to be ended before
 * its next sibling is begun.
 */
#include "platform/qtml/repair/movie/movie_atom_writer.h"

#include "platform/qtml/repair/movie/atom_writer.h"
#include "platform/qtml/repair/movie/sample_table_writer.h"
#include "platform/qtml/movies/movie_atoms.h"
#include "platform/qtml/time_rescale.h"

#include <algorithm>
#include <cstring>

namespace qtml::repair {
namespace {

using Writer = AtomWriter;


void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void Put64(std::vector<uint8_t> &b, size_t at, uint64_t v) {
    Put32(b, at, uint32_t(v >> 32));
    Put32(b, at + 4, uint32_t(v));
}

// A movie, track or media header with a new duration. The duration field
// follows `before` 32-bit fields after the times (a timescale, or a track
// id and a reserved word) in version 0, and is 64-bit in version 1; a
// version 0 header whose duration no longer fits is widened to version 1.
std::vector<uint8_t> WithDuration(std::vector<uint8_t> atom, int before, uint64_t duration) {
    if (atom.size() < 12) return atom;
    const size_t fields = 12;  // after the header, version and flags
    if (atom[8] == 1) {
        // Version 1 has two 64-bit times, so with one field before it (mvhd, mdhd) the duration is
        // at 12 + 16 + 4 = 32, and with two (tkhd) at 36.
        const size_t at = fields + 16 + 4 * size_t(before);
        if (at + 8 <= atom.size()) Put64(atom, at, duration);
        return atom;
    }
    // The two times take 8 bytes here: the duration is at 24 for mvhd and mdhd, at 28 for tkhd.
    const size_t at = fields + 8 + 4 * size_t(before);
    if (at + 4 > atom.size()) return atom;
    if (duration <= 0xFFFFFFFFu) {
        Put32(atom, at, uint32_t(duration));
        return atom;
    }
    // Widening lengthens the atom by 12 bytes, 4 for each time and 4 for the duration. The fields
    // between and after them are copied unchanged, and the size at the front has to be rewritten
    // to match.
    std::vector<uint8_t> wide(atom.begin(), atom.begin() + fields);
    wide[8] = 1;
    const uint32_t created = Big32(atom.data() + fields), modified = Big32(atom.data() + fields + 4);
    for (uint64_t t : {uint64_t(created), uint64_t(modified)})
        for (int i = 7; i >= 0; --i) wide.push_back(uint8_t(t >> (8 * i)));
    wide.insert(wide.end(), atom.begin() + fields + 8, atom.begin() + long(at));
    for (int i = 7; i >= 0; --i) wide.push_back(uint8_t(duration >> (8 * i)));
    wide.insert(wide.end(), atom.begin() + long(at) + 4, atom.end());
    Put32(wide, 0, uint32_t(wide.size()));
    return wide;
}

// A data information atom for media in this same file.
std::vector<uint8_t> SelfDataInformation() {
    Writer w;
    const size_t dinf = w.Begin("dinf");
    const size_t dref = w.Begin("dref");
    w.U32(0);
    w.U32(1);
    const size_t url = w.Begin("url ");
    w.U32(1);  // self-contained
    w.End(url);
    w.End(dref);
    w.End(dinf);
    return w.out();
}

// A track header for a track the reference does not give.
std::vector<uint8_t> NewTrackHeader(const RebuiltTrack &t) {
    Writer w;
    const size_t a = w.Begin("tkhd");
    w.U32(t.enabled ? 0x0000000Fu : 0x0000000Eu);  // version 0; enabled, in movie, preview, poster
    w.U32(0), w.U32(0);                            // times
    w.U32(t.id);
    w.U32(0);
    w.U32(0);                                      // duration, set later
    w.Zeros(8);
    w.U16(0), w.U16(0);                            // layer, alternate group
    w.U16(t.handler == AtomCode("soun") ? 0x0100 : 0);
    w.U16(0);
    // The identity matrix: 16.16 fixed point but for the last column, which is 2.30, so that
    // 0x40000000 is 1.0 there.
    const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t m : matrix) w.U32(m);
    w.U32(uint32_t(t.width) << 16);
    w.U32(uint32_t(t.height) << 16);
    w.End(a);
    return w.out();
}

std::vector<uint8_t> NewMediaHeader(const RebuiltTrack &t) {
    Writer w;
    const size_t a = w.Begin("mdhd");
    w.U32(0);
    w.U32(0), w.U32(0);
    w.U32(t.timeScale);
    w.U32(0);
    w.U16(0x55C4);  // language 'und'
    w.U16(0);
    w.End(a);
    return w.out();
}

// The name is a Pascal string, a length byte and then the characters, so it can have at most 255
// of them.
std::vector<uint8_t> NewHandler(uint32_t subtype, const char *name) {
    Writer w;
    const size_t a = w.Begin("hdlr");
    w.U32(0);
    w.U32(AtomCode("mhlr"));
    w.U32(subtype);
    w.Zeros(12);
    const size_t n = std::strlen(name);
    w.U8(uint8_t(n));
    w.out().insert(w.out().end(), name, name + n);
    w.End(a);
    return w.out();
}

std::vector<uint8_t> NewInfoHeader(uint32_t handler) {
    Writer w;
    if (handler == AtomCode("soun")) {
        const size_t a = w.Begin("smhd");
        w.U32(0);
        w.U32(0);
        w.End(a);
    } else {
        const size_t a = w.Begin("vmhd");
        w.U32(1);
        w.U16(64);  // copy mode
        w.Zeros(6);
        w.End(a);
    }
    return w.out();
}

// `nextTrack` has to be above the track IDs in use; WriteMovieAtom passes the highest ID plus one.
// The 24 zero bytes are the preview, poster, selection and current times.
std::vector<uint8_t> NewMovieHeader(uint32_t timeScale, uint32_t nextTrack) {
    Writer w;
    const size_t a = w.Begin("mvhd");
    w.U32(0);
    w.U32(0), w.U32(0);
    w.U32(timeScale);
    w.U32(0);
    w.U32(0x00010000);  // rate 1.0
    w.U16(0x0100);      // volume 1.0
    w.Zeros(10);
    const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t m : matrix) w.U32(m);
    w.Zeros(24);
    w.U32(nextTrack);
    w.End(a);
    return w.out();
}

// A track's references ('tref') to the tracks the movie has: entries
// naming others are left out, and the atom when nothing is left.
void WriteReferences(Writer &w, const std::vector<uint8_t> &tref, const std::vector<uint32_t> &ids) {
    if (tref.size() <= 8) return;
    int budget = 64;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> kept;
    for (const Atom &a : ChildAtoms(tref.data() + 8, tref.size() - 8, &budget)) {
        std::vector<uint32_t> to;
        // Takes whole 32-bit IDs only, so a remainder of one to three bytes is dropped. With
        // tracks 1 and 2 in the movie, a reference to 2 and 5 keeps 2.
        for (size_t k = 0; k + 4 <= a.size; k += 4) {
            const uint32_t id = Big32(a.data + k);
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) to.push_back(id);
        }
        if (!to.empty()) kept.push_back({a.type, to});
    }
    if (kept.empty()) return;
    const size_t at = w.Begin("tref");
    for (const auto &[type, to] : kept) {
        w.U32(uint32_t(8 + 4 * to.size()));
        w.U32(type);
        for (uint32_t id : to) w.U32(id);
    }
    w.End(at);
}

// One version holds for the whole list, so a single edit too large for 32 bits makes every entry
// 64-bit. A media time is signed, which is why its limit is 0x7FFFFFFF; a negative one (an empty
// edit) keeps its sign in either width, -1 being written as all ones.
void WriteEdits(Writer &w, const std::vector<Edit> &edits) {
    if (edits.empty()) return;
    bool wide = false;
    for (const Edit &e : edits)
        if (e.duration > 0xFFFFFFFFll || e.mediaTime > 0x7FFFFFFFll) wide = true;
    const size_t edts = w.Begin("edts");
    const size_t elst = w.Begin("elst");
    w.U32(wide ? 0x01000000u : 0);
    w.U32(uint32_t(edits.size()));
    for (const Edit &e : edits) {
        if (wide) {
            w.U64(uint64_t(e.duration));
            w.U64(uint64_t(e.mediaTime));
        } else {
            w.U32(uint32_t(e.duration));
            w.U32(uint32_t(int32_t(e.mediaTime)));
        }
        w.U32(uint32_t(e.rate));
    }
    w.End(elst);
    w.End(edts);
}

}  // namespace

// Edit durations are already in movie units and are just added up; the media's is in the track's
// own units and has to be rescaled.
int64_t TrackDuration(const RebuiltTrack &t, uint32_t movieTimeScale) {
    if (!t.edits.empty()) {
        int64_t d = 0;
        for (const Edit &e : t.edits) d += e.duration;
        return d;
    }
    // Nearest, and saturated: a hostile reference's durations can pass 64 bits
    // on the movie's clock.
    return Rescale(t.MediaDuration(), movieTimeScale, t.timeScale, Rounding::Nearest);
}

// Relies on decode order: the end of the last sample is the end of the media, gaps before it
// included. A last sample of 1024 frames of duration 1 at 48000 gives 49024.
int64_t RebuiltTrack::MediaDuration() const {
    if (samples.empty()) return 0;
    const RebuiltSample &s = samples.back();
    return s.decodeTime + int64_t(s.count) * s.duration;
}

std::vector<uint8_t> WriteMovieAtom(const RebuiltMovie &movie) {
    Writer w;
    const size_t moov = w.Begin("moov");
    int64_t longest = 0;
    uint32_t nextTrack = 1;
    std::vector<uint32_t> ids;
    // The movie header and the track references need facts about all the tracks, so these are
    // gathered before any of them is written.
    for (const RebuiltTrack &t : movie.tracks) {
        longest = std::max(longest, TrackDuration(t, movie.timeScale));
        nextTrack = std::max(nextTrack, t.id + 1);
        ids.push_back(t.id);
    }
    std::vector<uint8_t> mvhd = movie.mvhd.empty() ? NewMovieHeader(movie.timeScale, nextTrack) : movie.mvhd;
    mvhd = WithDuration(mvhd, 1, uint64_t(longest));
    w.Bytes(mvhd);
    for (const RebuiltTrack &t : movie.tracks) {
        const size_t trak = w.Begin("trak");
        // The track header's duration is on the movie's clock, while the media header's below is
        // on the track's own.
        w.Bytes(WithDuration(t.tkhd.empty() ? NewTrackHeader(t) : t.tkhd, 2, uint64_t(TrackDuration(t, movie.timeScale))));
        WriteEdits(w, t.edits);
        WriteReferences(w, t.tref, ids);
        const size_t mdia = w.Begin("mdia");
        w.Bytes(WithDuration(t.mdhd.empty() ? NewMediaHeader(t) : t.mdhd, 1, uint64_t(t.MediaDuration())));
        const bool sound = t.handler == AtomCode("soun");
        w.Bytes(t.mediaHandler.empty() ? NewHandler(t.handler, sound ? "SoundHandler" : "VideoHandler") : t.mediaHandler);
        const size_t minf = w.Begin("minf");
        w.Bytes(t.infoHeader.empty() ? NewInfoHeader(t.handler) : t.infoHeader);
        if (!t.dataHandler.empty()) w.Bytes(t.dataHandler);
        w.Bytes(t.dinf.empty() ? SelfDataInformation() : t.dinf);
        WriteSampleTable(w, t);
        w.End(minf);
        w.End(mdia);
        w.End(trak);
    }
    w.End(moov);
    return w.out();
}

}  // namespace qtml::repair
