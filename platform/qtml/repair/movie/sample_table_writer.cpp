/*
 * Turns a track's rebuilt samples into the compact tables of an 'stbl' atom. One pass spreads each
 * sample into its media samples and groups neighbours in the file into chunks; gaps and sync
 * numbers are worked out next, and then the tables are written, several of them as runs. The
 * tables have to agree on one count of media samples.
 */
#include "platform/qtml/repair/movie/sample_table_writer.h"

#include <algorithm>

namespace qtml::repair {
namespace {

// The largest chunk written: contiguous samples of a track beyond it
// begin a new one (as muxers cap theirs).
constexpr int64_t kLargestChunk = int64_t(1) << 20;

// A run-length table of (count, value) pairs.
template <typename T>
std::vector<std::pair<uint32_t, T>> Runs(const std::vector<T> &values) {
    // {512, 512, 1024} becomes (2, 512), (1, 1024); a run whose 32-bit count is full is followed
    // by another of the same value.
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

}  // namespace

void WriteSampleTable(AtomWriter &w, const RebuiltTrack &t) {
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
        // A sample opens a chunk when it does not begin where the one before ended, or would take
        // the chunk past 1 MiB: two adjoining samples of 600000 bytes get a chunk each. The first
        // one does so because chunkEnd starts at -1.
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
            // Makes m - 1 the last media sample of sample i. With 1024 frames of duration 1 at
            // time 0 and the next sample at 3072, the gap is 2048 and the last frame lasts 2049.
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

    // Without this table every sample counts as a sync sample, so it is left out only when that is
    // so; an empty one says that none is.
    if (!allSync) {
        a = w.Begin("stss");
        w.U32(0);
        w.U32(uint32_t(syncs.size()));
        for (uint32_t n : syncs) w.U32(n);
        w.End(a);
    }

    a = w.Begin("stsc");
    w.U32(0);
    // An entry holds until the next one's first chunk: chunks of 10, 10 and 4 samples give (1,
    // 10), (3, 4). The 1 written after each is the number of the only sample description.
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

    // Only the last chunk is looked at, so the samples have to be in rising file order for 64-bit
    // offsets to be chosen when needed.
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
        // One run puts all `total` media samples in the same group.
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

}  // namespace qtml::repair
