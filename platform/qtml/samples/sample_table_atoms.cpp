#include "platform/qtml/samples/sample_table_atoms.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qtml {
namespace {

// The most samples of a track with display offsets whose offsets and
// positions are listed here (some 77 hours at 60 pictures a second); a
// header that claims more is left to the packets.
constexpr uint32_t kMostListedSamples = uint32_t(1) << 24;

// The largest display offset libavformat takes: a table with a larger one
// before its last two entries is taken to be damaged and left out.
constexpr int64_t kLargestDisplayOffset = int64_t(1) << 28;

int CountOf(const std::vector<Atom> &atoms, uint32_t type) {
    return int(std::count_if(atoms.begin(), atoms.end(), [type](const Atom &a) { return a.type == type; }));
}

// The entries of a full atom that lists `entrySize`-byte entries after a
// 32-bit count; false when the atom is shorter than its count says.
bool Entries(const Atom &atom, size_t skip, size_t entrySize, const uint8_t **entries, uint32_t *count) {
    const uint8_t *data;
    size_t size;
    if (!AfterVersion(atom, &data, &size) || size < skip + 4) return false;
    *count = Big32(data + skip);
    *entries = data + skip + 4;
    return entrySize == 0 || (size - skip - 4) / entrySize >= *count;
}

enum class Offsets { Taken, LeftOut, Broken };

// The 'ctts' as libavformat reads it: runs of a positive count, the shift
// from all but the last two entries, expanded to one offset a sample for
// the first `samples` samples. A table with an offset too large to be one
// is left out; one cut short fails the movie's reading.
Offsets ReadDisplayOffsets(const Atom &ctts, uint32_t samples, SampleTableAtoms &out) {
    const uint8_t *entries;
    uint32_t count = 0;
    if (!Entries(ctts, 0, 8, &entries, &count)) return Offsets::Broken;
    int64_t shift = 0;
    std::vector<int32_t> &offsets = out.displayOffsets;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t run = int32_t(Big32(entries + 8 * size_t(i)));
        int32_t offset = int32_t(Big32(entries + 8 * size_t(i) + 4));
        if (run <= 0) continue;
        const bool beforeLastTwo = uint64_t(i) + 2 < count;
        if (beforeLastTwo && std::abs(int64_t(offset)) > kLargestDisplayOffset) {
            offsets.clear();
            return Offsets::LeftOut;
        }
        if (beforeLastTwo && offset < 0) shift = std::max<int64_t>(shift, -int64_t(offset == INT_MIN ? offset + 1 : offset));
        const size_t take = std::min<size_t>(size_t(run), samples - std::min<size_t>(samples, offsets.size()));
        offsets.insert(offsets.end(), take, offset);
    }
    out.displayShift = int32_t(shift);
    return Offsets::Taken;
}

// Each sample's position, walking the chunks as libavformat does.
bool ReadPositions(const Atom &stsc, const Atom &offsets, bool wide, const uint8_t *sizes,
                   uint32_t fixedSize, SampleTableAtoms &out) {
    const uint8_t *runs, *chunks;
    uint32_t runCount = 0, chunkCount = 0;
    if (!Entries(stsc, 0, 12, &runs, &runCount) || runCount == 0) return false;
    if (!Entries(offsets, 0, wide ? 8 : 4, &chunks, &chunkCount)) return false;
    out.positions.reserve(out.sampleCount);
    out.sizes.reserve(out.sampleCount);
    uint32_t run = 0;
    for (uint32_t chunk = 0; chunk < chunkCount && out.positions.size() < out.sampleCount; ++chunk) {
        while (run + 1 < runCount && chunk + 1 == Big32(runs + 12 * size_t(run + 1))) ++run;
        int64_t at = wide ? int64_t(Big64(chunks + 8 * size_t(chunk))) : int64_t(Big32(chunks + 4 * size_t(chunk)));
        const uint32_t perChunk = Big32(runs + 12 * size_t(run) + 4);
        for (uint32_t j = 0; j < perChunk && out.positions.size() < out.sampleCount; ++j) {
            const size_t k = out.positions.size();
            const uint32_t size = fixedSize ? fixedSize : Big32(sizes + 4 * k);
            out.positions.push_back(at);
            out.sizes.push_back(size);
            at += size;
        }
    }
    return out.positions.size() == out.sampleCount;
}

}  // namespace

SampleTableAtoms ReadSampleTableAtoms(const std::vector<Atom> &table) {
    SampleTableAtoms out;
    const Atom *stsd = FindAtom(table, AtomCode("stsd"));
    const Atom *stsz = FindAtom(table, AtomCode("stsz"));
    const Atom *stsc = FindAtom(table, AtomCode("stsc"));
    const Atom *stco = FindAtom(table, AtomCode("stco"));
    const Atom *co64 = FindAtom(table, AtomCode("co64"));
    const Atom *stss = FindAtom(table, AtomCode("stss"));
    const Atom *ctts = FindAtom(table, AtomCode("ctts"));
    if (!stsd || !stsz || !stsc || (!stco == !co64) || CountOf(table, AtomCode("ctts")) > 1) return out;
    const uint8_t *list;
    uint32_t descriptions = 0;
    if (!Entries(*stsd, 0, 0, &list, &descriptions) || descriptions != 1) return out;
    const uint8_t *sizes;
    if (!Entries(*stsz, 4, 0, &sizes, &out.sampleCount)) return out;
    const uint8_t *data;
    size_t size;
    AfterVersion(*stsz, &data, &size);
    const uint32_t fixedSize = Big32(data);
    if (!fixedSize && (size - 8) / 4 < out.sampleCount) return out;
    if (stss) {
        const uint8_t *keys;
        uint32_t keyCount = 0;
        if (!Entries(*stss, 0, 4, &keys, &keyCount)) return out;
        out.emptySyncTable = keyCount == 0;
    }
    if (ctts) {
        if (out.sampleCount > kMostListedSamples) return out;
        // A damaged table is left out by libavformat, and the track keeps
        // its decode times; one shorter than the track is not matched here.
        const Offsets read = ReadDisplayOffsets(*ctts, out.sampleCount, out);
        if (read == Offsets::Broken) return out;
        if (!out.displayOffsets.empty() && out.displayOffsets.size() < out.sampleCount) return out;
        if (!out.displayOffsets.empty() &&
            !ReadPositions(*stsc, co64 ? *co64 : *stco, co64 != nullptr, sizes, fixedSize, out))
            return out;
    }
    out.usable = true;
    return out;
}

}  // namespace qtml
