#include "platform/qtml/repair/movie/movie_atom_writer.h"

#include "platform/qtml/movies/movie_atoms.h"
#include "platform/qtml/time_rescale.h"

#include <algorithm>
#include <cstring>

namespace qtml::repair {
namespace {

// The largest chunk written: contiguous samples of a track beyond it
// begin a new one (as muxers cap theirs).
constexpr int64_t kLargestChunk = int64_t(1) << 20;

class Writer {
public:
    size_t Begin(const char (&type)[5]) {
        const size_t at = out_.size();
        U32(0);
        out_.insert(out_.end(), type, type + 4);
        return at;
    }
    void End(size_t at) {
        const uint32_t size = uint32_t(out_.size() - at);
        for (int i = 0; i < 4; ++i) out_[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
    }
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v >> 8)), U8(uint8_t(v)); }
    void U32(uint32_t v) { U16(uint16_t(v >> 16)), U16(uint16_t(v)); }
    void U64(uint64_t v) { U32(uint32_t(v >> 32)), U32(uint32_t(v)); }
    void Bytes(const std::vector<uint8_t> &b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    std::vector<uint8_t> &out() { return out_; }

private:
    std::vector<uint8_t> out_;
};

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
        const size_t at = fields + 16 + 4 * size_t(before);
        if (at + 8 <= atom.size()) Put64(atom, at, duration);
        return atom;
    }
    const size_t at = fields + 8 + 4 * size_t(before);
    if (at + 4 > atom.size()) return atom;
    if (duration <= 0xFFFFFFFFu) {
        Put32(atom, at, uint32_t(duration));
        return atom;
    }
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

// A run-length table of (count, value) pairs.
template <typename T>
std::vector<std::pair<uint32_t, T>> Runs(const std::vector<T> &values) {
    std::vector<std::pair<uint32_t, T>> runs;
    for (const T &v : values) {
        if (!runs.empty() && runs.back().second == v && runs.back().first < 0xFFFFFFFFu) ++runs.back().first;
        else runs.push_back({1, v});
    }
    return runs;
}

struct Chunk {
    int64_t pos;
    uint32_t samples;
};

void WriteSampleTable(Writer &w, const RebuiltTrack &t) {
    const size_t stbl = w.Begin("stbl");

    size_t a = w.Begin("stsd");
    w.U32(0);
    w.U32(1);
    w.Bytes(t.description);
    w.End(a);

    // Media samples: a chunk of uncompressed sound holds one a frame.
    std::vector<uint32_t> durations, sizes;
    std::vector<int32_t> offsets;
    std::vector<uint32_t> syncs;
    std::vector<Chunk> chunks;
    int64_t chunkEnd = -1, chunkBytes = 0;
    for (const RebuiltSample &s : t.samples) {
        for (uint32_t k = 0; k < s.count; ++k) {
            durations.push_back(s.duration);
            offsets.push_back(s.displayOffset);
            if (t.frameSampleSize == 0) sizes.push_back(s.size);
        }
        if (s.pos != chunkEnd || chunkBytes + s.size > kLargestChunk) {
            chunks.push_back({s.pos, 0});
            chunkBytes = 0;
        }
        chunks.back().samples += s.count;
        chunkBytes += s.size;
        chunkEnd = s.pos + s.size;
    }
    // Gaps in decode time (lost samples) lengthen the sample before them.
    {
        size_t m = 0;
        for (size_t i = 0; i < t.samples.size(); ++i) {
            m += t.samples[i].count;
            if (i + 1 < t.samples.size()) {
                const int64_t end = t.samples[i].decodeTime + int64_t(t.samples[i].count) * t.samples[i].duration;
                const int64_t gap = t.samples[i + 1].decodeTime - end;
                if (gap > 0) durations[m - 1] += uint32_t(gap);
            }
        }
    }
    bool allSync = true;
    {
        uint32_t n = 0;
        for (const RebuiltSample &s : t.samples) {
            if (s.sync) syncs.push_back(n + 1);
            else allSync = false;
            n += s.count;
        }
    }
    const uint32_t total = uint32_t(durations.size());

    a = w.Begin("stts");
    w.U32(0);
    const auto dr = Runs(durations);
    w.U32(uint32_t(dr.size()));
    for (const auto &[n, d] : dr) w.U32(n), w.U32(d);
    w.End(a);

    if (t.hasDisplayOffsets) {
        const bool negative = std::any_of(offsets.begin(), offsets.end(), [](int32_t o) { return o < 0; });
        a = w.Begin("ctts");
        w.U32(negative ? 0x01000000u : 0);
        const auto orr = Runs(offsets);
        w.U32(uint32_t(orr.size()));
        for (const auto &[n, o] : orr) w.U32(n), w.U32(uint32_t(o));
        w.End(a);
    }

    if (!allSync) {
        a = w.Begin("stss");
        w.U32(0);
        w.U32(uint32_t(syncs.size()));
        for (uint32_t n : syncs) w.U32(n);
        w.End(a);
    }

    a = w.Begin("stsc");
    w.U32(0);
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // first chunk, samples per chunk
    for (size_t c = 0; c < chunks.size(); ++c)
        if (entries.empty() || entries.back().second != chunks[c].samples)
            entries.push_back({uint32_t(c + 1), chunks[c].samples});
    w.U32(uint32_t(entries.size()));
    for (const auto &[first, per] : entries) w.U32(first), w.U32(per), w.U32(1);
    w.End(a);

    a = w.Begin("stsz");
    w.U32(0);
    if (t.frameSampleSize) {
        w.U32(t.frameSampleSize);
        w.U32(total);
    } else {
        const bool constant = !sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [&](uint32_t s) { return s == sizes[0]; });
        w.U32(constant ? sizes[0] : 0);
        w.U32(total);
        if (!constant)
            for (uint32_t s : sizes) w.U32(s);
    }
    w.End(a);

    const bool wide = !chunks.empty() && chunks.back().pos > 0xFFFFFFFFll;
    a = wide ? w.Begin("co64") : w.Begin("stco");
    w.U32(0);
    w.U32(uint32_t(chunks.size()));
    for (const Chunk &c : chunks) {
        if (wide) w.U64(uint64_t(c.pos));
        else w.U32(uint32_t(c.pos));
    }
    w.End(a);

    if (!t.sgpd.empty()) {
        w.Bytes(t.sgpd);
        if (t.sbgpGrouping) {
            a = w.Begin("sbgp");
            w.U32(0);
            w.U32(t.sbgpGrouping);
            w.U32(1);
            w.U32(total);
            w.U32(t.sbgpIndex);
            w.End(a);
        }
    }
    w.End(stbl);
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
