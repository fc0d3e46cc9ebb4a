/*
 * Turns a movie's 'moov' atom into a flat description of its tracks. Each usable track has its
 * header atoms copied whole, its sample tables unrolled into one record per sample, and its first
 * sample description searched for what a decoder needs: parameter sets, a PCM layout or an AAC
 * configuration. Tracks that lack a needed atom are passed over, while a damaged size, chunk or
 * time table fails the whole parse with a reason. Table counts are checked against the atom's size
 * before entries are read.
 */
#include "platform/qtml/repair/setup/reference_movie.h"

#include "platform/qtml/movies/movie_atoms.h"

#include <algorithm>
#include <unistd.h>

namespace qtml::repair {
namespace {

// The most samples a reference track's table is read for.
constexpr uint32_t kMostSamples = uint32_t(1) << 24;

// The array of five is four characters and the closing zero, so a code of another length does not
// compile.
constexpr uint32_t Code(const char (&t)[5]) { return AtomCode(t); }

// An atom's bytes with its 8-byte header, rebuilt from its payload.
std::vector<uint8_t> Whole(const Atom &a) {
    std::vector<uint8_t> out(8 + a.size);
    const uint32_t size = uint32_t(out.size());
    out[0] = uint8_t(size >> 24), out[1] = uint8_t(size >> 16), out[2] = uint8_t(size >> 8), out[3] = uint8_t(size);
    out[4] = uint8_t(a.type >> 24), out[5] = uint8_t(a.type >> 16), out[6] = uint8_t(a.type >> 8), out[7] = uint8_t(a.type);
    std::copy(a.data, a.data + a.size, out.begin() + 8);
    return out;
}

// A null atom gives an empty list, so a search among the children of an absent atom simply finds
// nothing.
std::vector<Atom> Children(const Atom *a, int *budget) {
    return a ? ChildAtoms(a->data, a->size, budget) : std::vector<Atom>{};
}

// The table entries after a full atom's version, flags and 32-bit count.
bool Table(const Atom *a, size_t entrySize, size_t skip, const uint8_t **entries, uint32_t *count) {
    // `skip` is the length of the fields that lie between the flags and the count. The size is
    // checked first because the subtraction below would wrap on a shorter atom.
    if (!a || a->size < 8 + skip) return false;
    *count = Big32(a->data + 4 + skip);
    *entries = a->data + 8 + skip;
    // Dividing keeps a huge count from overflowing a product: 40 bytes of payload with 8-byte
    // entries and no skip have room for (40 - 8) / 8 = 4. The outputs are already set when this
    // fails, so callers use them only on true.
    return entrySize == 0 || (a->size - 8 - skip) / entrySize >= *count;
}

// The first atom of `type` among the extensions in [data, data + size),
// looking into 'wave' too.
const uint8_t *FindExtension(const uint8_t *data, size_t size, uint32_t type, size_t *found, int depth = 0) {
    // Each level of the search starts with a budget of its own, and `depth` lets it enter a 'wave'
    // within a 'wave' but no deeper.
    int budget = 256;
    for (const Atom &a : ChildAtoms(data, size, &budget)) {
        if (a.type == type) {
            *found = a.size;
            return a.data;
        }
        if (a.type == Code("wave") && depth < 2) {
            if (const uint8_t *p = FindExtension(a.data, a.size, type, found, depth + 1)) return p;
        }
    }
    return nullptr;
}

// Unrolls the run-length tables into one record per sample. Sizes come first, since positions
// within a chunk are sums of them; times come after the list has been cut to the samples that have
// a position.
bool ReadSampleTable(const std::vector<Atom> &stbl, ReferenceTrack &t, std::string *why) {
    const Atom *stsz = FindAtom(stbl, Code("stsz"));
    const Atom *stsc = FindAtom(stbl, Code("stsc"));
    const Atom *stco = FindAtom(stbl, Code("stco"));
    const Atom *co64 = FindAtom(stbl, Code("co64"));
    const Atom *stts = FindAtom(stbl, Code("stts"));
    const uint8_t *e;
    uint32_t count = 0;
    if (!stsz || stsz->size < 12 || !stsc || !(stco || co64) || !stts) {
        *why = "a track of the reference has no sample table";
        return false;
    }
    // A constant size other than 0 means that no size table follows, so the count then has only
    // kMostSamples to bound it.
    const uint32_t constantSize = Big32(stsz->data + 4);
    const uint32_t samples = Big32(stsz->data + 8);
    if (samples > kMostSamples || (constantSize == 0 && (stsz->size - 12) / 4 < samples)) {
        *why = "a sample table of the reference is damaged";
        return false;
    }
    t.samples.resize(samples);
    for (uint32_t i = 0; i < samples; ++i)
        t.samples[i].size = constantSize ? constantSize : Big32(stsz->data + 12 + 4 * size_t(i));

    // Chunks and their positions.
    std::vector<int64_t> chunks;
    // When both chunk tables are present, the 64-bit one is used.
    if (co64) {
        if (!Table(co64, 8, 0, &e, &count)) return *why = "a chunk table of the reference is damaged", false;
        for (uint32_t i = 0; i < count; ++i) chunks.push_back(int64_t(Big64(e + 8 * size_t(i))));
    } else {
        if (!Table(stco, 4, 0, &e, &count)) return *why = "a chunk table of the reference is damaged", false;
        for (uint32_t i = 0; i < count; ++i) chunks.push_back(int64_t(Big32(e + 4 * size_t(i))));
    }
    if (!Table(stsc, 12, 0, &e, &count)) return *why = "a chunk table of the reference is damaged", false;
    size_t sample = 0;
    // An entry holds from its first chunk, counted from 1, up to the next entry's first chunk, or
    // to the last chunk. With 6 chunks, the entries (1, 3 samples) and (5, 2 samples) give chunks
    // 0 to 3 three samples each and chunks 4 and 5 two each, 16 in all.
    for (uint32_t i = 0; i < count && sample < samples; ++i) {
        // A first chunk of 0 wraps to the largest value, and the loop over chunks then does not
        // run.
        const uint32_t first = Big32(e + 12 * size_t(i)) - 1;
        const uint32_t last = i + 1 < count ? Big32(e + 12 * size_t(i + 1)) - 1 : uint32_t(chunks.size());
        const uint32_t perChunk = Big32(e + 12 * size_t(i) + 4);
        for (uint32_t c = first; c < last && c < chunks.size() && sample < samples; ++c) {
            int64_t pos = chunks[c];
            for (uint32_t k = 0; k < perChunk && sample < samples; ++k, ++sample) {
                t.samples[sample].pos = pos;
                pos += t.samples[sample].size;
            }
        }
    }
    // Samples that no chunk holds are dropped, so every record kept has a position.
    if (sample < samples) t.samples.resize(sample);

    // Decode times.
    if (!Table(stts, 8, 0, &e, &count)) return *why = "a time table of the reference is damaged", false;
    // Durations add up to decode times: the runs (3 of 1000) and (2 of 500) give 0, 1000, 2000,
    // 3000, 3500.
    size_t s = 0;
    int64_t time = 0;
    for (uint32_t i = 0; i < count && s < t.samples.size(); ++i) {
        const uint32_t run = Big32(e + 8 * size_t(i)), delta = Big32(e + 8 * size_t(i) + 4);
        for (uint32_t k = 0; k < run && s < t.samples.size(); ++k, ++s) {
            t.samples[s].decodeTime = time;
            t.samples[s].duration = delta;
            time += delta;
        }
    }
    // This table and those after it are optional: one that is absent or too short for its count is
    // ignored rather than failing the track. Offsets are read as signed.
    if (const Atom *ctts = FindAtom(stbl, Code("ctts")); ctts && Table(ctts, 8, 0, &e, &count)) {
        s = 0;
        for (uint32_t i = 0; i < count && s < t.samples.size(); ++i) {
            const uint32_t run = Big32(e + 8 * size_t(i));
            const int32_t offset = int32_t(Big32(e + 8 * size_t(i) + 4));
            for (uint32_t k = 0; k < run && s < t.samples.size(); ++k, ++s) t.samples[s].displayOffset = offset;
        }
    }
    if (const Atom *stss = FindAtom(stbl, Code("stss")); stss && Table(stss, 4, 0, &e, &count)) {
        // Where the table exists it is the full list of sync samples, so the flags are cleared
        // before those it names are set. Its numbers count from 1, and any out of range are
        // ignored.
        for (ReferenceSample &r : t.samples) r.sync = false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = Big32(e + 4 * size_t(i));
            if (n >= 1 && n <= t.samples.size()) t.samples[n - 1].sync = true;
        }
    }
    if (const Atom *sgpd = FindAtom(stbl, Code("sgpd"))) t.sgpd = Whole(*sgpd);
    // A sample-to-group table that puts every sample in one group ('roll'
    // of AAC) is rebuilt for the new samples; others are left out.
    if (const Atom *sbgp = FindAtom(stbl, Code("sbgp")); sbgp && sbgp->size >= 8) {
        // A version 1 table has 4 more bytes before its count. It is measured with that skip, but
        // only version 0 tables are kept.
        const size_t skip = sbgp->data[0] == 1 ? 8 : 4;
        if (Table(sbgp, 8, skip, &e, &count) && count == 1 && Big32(e) == t.samples.size() && skip == 4)
            t.sbgpGrouping = Big32(sbgp->data + 4), t.sbgpIndex = Big32(e + 4);
    }
    return true;
}

// Appends the track's edits, at most 1024 of them. A missing or damaged list adds none and is not
// reported as an error.
void ReadEdits(const Atom *edts, ReferenceTrack &t) {
    int budget = 64;
    const std::vector<Atom> children = Children(edts, &budget);
    const Atom *elst = FindAtom(children, Code("elst"));
    if (!elst || elst->size < 8) return;
    const bool wide = elst->data[0] == 1;
    const size_t entry = wide ? 20 : 12;
    const uint8_t *e;
    uint32_t count = 0;
    if (!Table(elst, entry, 0, &e, &count)) return;
    for (uint32_t i = 0; i < count && i < 1024; ++i) {
        const uint8_t *p = e + entry * size_t(i);
        Edit edit;
        if (wide) {
            edit.duration = int64_t(Big64(p));
            edit.mediaTime = int64_t(Big64(p + 8));
            edit.rate = int32_t(Big32(p + 16));
        } else {
            edit.duration = int64_t(Big32(p));
            // The cast to a signed 32-bit value matters: an empty edit stores 0xFFFFFFFF here,
            // which must become -1 as it does in the 64-bit form.
            edit.mediaTime = int32_t(Big32(p + 4));
            edit.rate = int32_t(Big32(p + 8));
        }
        t.edits.push_back(edit);
    }
}

// Works on the description entry with its size and format fields included, so offsets count from
// the entry's start. `coding` is set only once the facts it depends on have been read; an early
// return leaves it as it was.
void ReadCodingFacts(ReferenceTrack &t) {
    const std::vector<uint8_t> &d = t.description;
    if (t.handler == Code("vide") && d.size() >= 86) {
        t.width = Big16(d.data() + 32);
        t.height = Big16(d.data() + 34);
        size_t size = 0;
        const uint8_t *ext = d.data() + 86;
        const size_t extSize = d.size() - 86;
        if ((t.format == Code("avc1") || t.format == Code("avc3"))) {
            const uint8_t *c = FindExtension(ext, extSize, Code("avcC"), &size);
            if (!c || size < 7) return;
            // The low two bits hold the length field's size less one, so 3 means 4 bytes.
            t.nalLengthSize = (c[4] & 3) + 1;
            size_t at = 6;
            int sets = c[5] & 0x1F;
            // The first pass reads the sequence parameter sets, counted in the low five bits of
            // byte 5; the second reads the picture parameter sets, whose count is the whole byte
            // after them. Each set has a 16-bit length before it.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < sets && at + 2 <= size; ++i) {
                    const size_t n = Big16(c + at);
                    if (at + 2 + n > size) return;
                    t.parameterSets.emplace_back(c + at + 2, c + at + 2 + n);
                    at += 2 + n;
                }
                if (pass == 0) {
                    if (at >= size) return;
                    sets = c[at++];
                }
            }
            // A 3-byte length field is not allowed by the format, so such a track gets no coding.
            if (t.nalLengthSize != 3) t.coding = TrackCoding::H264;
        } else if (t.format == Code("hvc1") || t.format == Code("hev1")) {
            const uint8_t *c = FindExtension(ext, extSize, Code("hvcC"), &size);
            if (!c || size < 23) return;
            t.nalLengthSize = (c[21] & 3) + 1;
            size_t at = 23;
            // Byte 22 counts the arrays. Each has a type byte and a 16-bit count, then that many
            // units with 16-bit lengths; all go into one list in file order.
            for (int a = 0; a < c[22]; ++a) {
                if (at + 3 > size) return;
                const int n = Big16(c + at + 1);
                at += 3;
                for (int i = 0; i < n; ++i) {
                    if (at + 2 > size) return;
                    const size_t len = Big16(c + at);
                    if (at + 2 + len > size) return;
                    t.parameterSets.emplace_back(c + at + 2, c + at + 2 + len);
                    at += 2 + len;
                }
            }
            if (t.nalLengthSize != 3) t.coding = TrackCoding::Hevc;
        } else if (t.format == Code("jpeg") || t.format == Code("mjpa")) {
            t.coding = TrackCoding::Jpeg;
        }
        return;
    }
    if (t.handler == Code("soun") && d.size() >= 36) {
        t.channels = Big16(d.data() + 24);
        // The rate is 16.16 fixed point, and the shift keeps whole hertz: 0xBB800000 gives 48000.
        t.sampleRate = int(Big32(d.data() + 32) >> 16);
        // Uncompressed sound is tried before the format code is looked at, and the layout's
        // channels and rate replace those just read from the fixed fields.
        if (PcmLayoutOfDescription(d.data(), d.size(), &t.pcm)) {
            t.coding = TrackCoding::Pcm;
            t.channels = t.pcm.channels;
            t.sampleRate = t.pcm.sampleRate;
            return;
        }
        if (t.format == Code("mp4a")) {
            const uint16_t version = Big16(d.data() + 16);
            // Extensions begin after the fixed fields, whose length depends on the version: 36
            // bytes for version 0, 16 more for version 1 and 36 more for version 2.
            const size_t at = version == 1 ? 52 : version == 2 ? 72 : 36;
            if (at > d.size()) return;
            size_t size = 0;
            const uint8_t *esds = FindExtension(d.data() + at, d.size() - at, Code("esds"), &size);
            if (!esds || size < 4) return;
            t.audioSpecificConfig = AudioSpecificConfigOfEsds(esds + 4, size - 4);
            if (t.audioSpecificConfig.size() >= 2) {
                // The object type is the top five bits: a first byte of 0x12 gives 2, AAC LC.
                const int objectType = t.audioSpecificConfig[0] >> 3;
                // AAC main, LC, SSR, LTP; HE-AAC's SBR and PS.
                if ((objectType >= 1 && objectType <= 4) || objectType == 5 || objectType == 29)
                    t.coding = TrackCoding::Aac;
            }
        }
    }
}

// One descriptor of an 'esds': its tag, and its payload's place.
bool Descriptor(const uint8_t *data, size_t size, size_t *at, int *tag, size_t *begin, size_t *length) {
    // The length is stored 7 bits to a byte, a set top bit meaning that another follows, in 4
    // bytes at most: 81 00 gives 128. On success `*at` stands at the payload, not after it, so the
    // caller must step over the payload itself.
    if (*at >= size) return false;
    *tag = data[(*at)++];
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        if (*at >= size) return false;
        const uint8_t b = data[(*at)++];
        n = n << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    if (n > size - *at) return false;
    *begin = *at;
    *length = n;
    return true;
}

}  // namespace

// Goes down through nested descriptors: tag 3 holds tag 4, which holds tag 5, whose payload is the
// configuration. `data` begins after the version and flags. The result is empty when a descriptor
// overruns its parent or none has the configuration.
std::vector<uint8_t> AudioSpecificConfigOfEsds(const uint8_t *data, size_t size) {
    size_t at = 0, begin, length;
    int tag;
    if (!Descriptor(data, size, &at, &tag, &begin, &length) || tag != 3 || length < 3) return {};
    const uint8_t *es = data + begin;
    // The stream's 16-bit id and its flags take 3 bytes. The flags then tell which optional fields
    // come before the nested descriptors: a 2-byte id, a counted string, another 2-byte id.
    size_t p = 3;
    const uint8_t flags = es[2];
    if (flags & 0x80) p += 2;
    if (flags & 0x40) {
        if (p >= length) return {};
        p += 1 + es[p];
    }
    if (flags & 0x20) p += 2;
    while (p < length) {
        size_t b, n;
        if (!Descriptor(es, length, &p, &tag, &b, &n)) return {};
        if (tag == 4 && n >= 13) {
            // Thirteen fixed bytes precede the descriptors inside tag 4. `q` and `b2` count from
            // that payload's start, not from `es`.
            size_t q = 13;
            while (q < n) {
                size_t b2, n2;
                int tag2;
                if (!Descriptor(es + b, n, &q, &tag2, &b2, &n2)) return {};
                if (tag2 == 5) return std::vector<uint8_t>(es + b + b2, es + b + b2 + n2);
                q = b2 + n2;
            }
        }
        p = b + n;
    }
    return {};
}

// Bytes outside printable ASCII become '?', so the result always has four characters.
std::string CodeName(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// `*out` is written only on success, since the movie is built in a local first.
bool ParseMovieAtom(const std::vector<uint8_t> &moov, ReferenceMovie *out, std::string *why) {
    int budget = kMostAtoms;
    const std::vector<Atom> top = ChildAtoms(moov.data(), moov.size(), &budget);
    const Atom *mvhd = FindAtom(top, Code("mvhd"));
    // 24 bytes reach past the time scale in both layouts: it lies at 12 in version 0 and at 20 in
    // version 1, where the two dates before it are 64-bit.
    if (!mvhd || mvhd->size < 24) {
        *why = "the reference's movie header is damaged";
        return false;
    }
    ReferenceMovie m;
    m.mvhd = Whole(*mvhd);
    m.timeScale = Big32(mvhd->data + (mvhd->data[0] == 1 ? 20 : 12));
    for (const Atom &trak : top) {
        if (trak.type != Code("trak")) continue;
        const std::vector<Atom> tc = ChildAtoms(trak.data, trak.size, &budget);
        const Atom *tkhd = FindAtom(tc, Code("tkhd"));
        const Atom *mdia = FindAtom(tc, Code("mdia"));
        if (!tkhd || tkhd->size < 24 || !mdia) continue;
        ReferenceTrack t;
        t.tkhd = Whole(*tkhd);
        t.enabled = (Big32(tkhd->data) & 1) != 0;
        t.id = Big32(tkhd->data + (tkhd->data[0] == 1 ? 20 : 12));
        ReadEdits(FindAtom(tc, Code("edts")), t);
        if (const Atom *tref = FindAtom(tc, Code("tref"))) t.tref = Whole(*tref);
        const std::vector<Atom> md = ChildAtoms(mdia->data, mdia->size, &budget);
        const Atom *mdhd = FindAtom(md, Code("mdhd"));
        const Atom *hdlr = FindAtom(md, Code("hdlr"));
        const Atom *minf = FindAtom(md, Code("minf"));
        if (!mdhd || mdhd->size < 24 || !hdlr || hdlr->size < 12 || !minf) continue;
        t.mdhd = Whole(*mdhd);
        t.timeScale = Big32(mdhd->data + (mdhd->data[0] == 1 ? 20 : 12));
        t.mediaHandler = Whole(*hdlr);
        t.handler = Big32(hdlr->data + 8);
        const std::vector<Atom> mi = ChildAtoms(minf->data, minf->size, &budget);
        const Atom *stbl = nullptr;
        for (const Atom &a : mi) {
            // The info header's type varies with the media ('vmhd', 'smhd', 'gmhd'), so only the
            // last three letters are compared, and the first match is kept.
            if ((a.type & 0xFFFFFF) == (Code("vmhd") & 0xFFFFFF) && t.infoHeader.empty()) t.infoHeader = Whole(a);
            else if (a.type == Code("hdlr")) t.dataHandler = Whole(a);
            else if (a.type == Code("dinf")) t.dinf = Whole(a);
            else if (a.type == Code("stbl")) stbl = &a;
        }
        if (!stbl || t.timeScale == 0) continue;
        const std::vector<Atom> st = ChildAtoms(stbl->data, stbl->size, &budget);
        const Atom *stsd = FindAtom(st, Code("stsd"));
        if (!stsd || stsd->size < 16) continue;
        t.descriptionCount = int(Big32(stsd->data + 4));
        const uint32_t entrySize = Big32(stsd->data + 8);
        // Only the first description is kept, and its own size must fit in what follows the 8
        // bytes of flags and count.
        if (entrySize < 16 || entrySize > stsd->size - 8) continue;
        t.description.assign(stsd->data + 8, stsd->data + 8 + entrySize);
        t.format = Big32(stsd->data + 12);
        if (!ReadSampleTable(st, t, why)) return false;
        // This needs the handler, format and description set above.
        ReadCodingFacts(t);
        m.tracks.push_back(std::move(t));
    }
    if (m.tracks.empty()) {
        *why = "the reference has no tracks with sample tables";
        return false;
    }
    *out = std::move(m);
    return true;
}

bool ReadReferenceMovie(int fd, ReferenceMovie *out, std::string *why) {
    const std::vector<uint8_t> moov = ReadMovieAtom(fd);
    if (moov.empty()) {
        *why = "the reference has no movie header (it needs its index itself)";
        return false;
    }
    if (!ParseMovieAtom(moov, out, why)) return false;
    uint8_t head[8];
    // The 'ftyp' is optional and taken only from the very start of the file. A size outside 8 to
    // 4096 or a short read leaves it empty, and the call still succeeds.
    if (pread(fd, head, 8, 0) == 8 && Big32(head + 4) == Code("ftyp")) {
        const uint32_t size = Big32(head);
        if (size >= 8 && size <= 4096) {
            out->ftyp.resize(size);
            if (pread(fd, out->ftyp.data(), size, 0) != ssize_t(size)) out->ftyp.clear();
        }
    }
    return true;
}

}  // namespace qtml::repair
