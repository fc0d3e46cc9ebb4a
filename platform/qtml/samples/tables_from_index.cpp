#include "platform/qtml/samples/tables_from_index.h"
#include "platform/qtml/samples/tables_from_packets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <numeric>

namespace {
std::atomic<int64_t> g_tablesFromIndex{0};
}  // namespace

namespace qtml {
namespace {

int32_t ClampDuration(int64_t duration) {
    return int32_t(std::clamp<int64_t>(duration, INT32_MIN, INT32_MAX));
}

const AVIndexEntry *EntryAt(AVStream *st, size_t i) { return avformat_index_get_entry(st, int(i)); }

size_t EntryCount(const AVStream *st) {
    const int count = avformat_index_get_entries_count(st);
    return count > 0 ? size_t(count) : 0;
}

// Streams whose packets libavformat makes by parsing the samples' bytes
// (it may split or join them, and finds their times and key frames in
// them): their packets need not be the samples the index lists.
bool ParsedIntoPackets(const AVStream *st, const SampleTableAtoms &table) {
    switch (st->codecpar->codec_id) {
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_EIA_608:
    case AV_CODEC_ID_DVAUDIO:
        return true;
    default:
        break;
    }
    // Pictures of a track whose sync table lists none: their key frames are
    // found in the pictures.
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && table.emptySyncTable;
}

// Packets libavformat marks as key frames whatever the index says: those
// of codecs whose every frame stands alone, and of streams that are neither
// pictures nor sound.
bool AlwaysKey(const AVStream *st) {
    const AVCodecDescriptor *d = avcodec_descriptor_get(st->codecpar->codec_id);
    if (!d) return false;
    return !((d->type == AVMEDIA_TYPE_VIDEO || d->type == AVMEDIA_TYPE_AUDIO) &&
             !(d->props & AV_CODEC_PROP_INTRA_ONLY));
}

// How a stream's table is made from the index: each entry's display offset
// (stream ticks), and its length when the file gives none.
struct IndexPlan {
    FileTrack *track = nullptr;
    AVStream *stream = nullptr;
    std::vector<int32_t> displayOffsets;  // one an entry; empty: none
    bool firstRead = false;
    int64_t givenDuration = 0;            // of every packet of a stream with display offsets
};

// The sample of the track's table that index entry `e` is, searched from
// `guess` on: edits put runs of consecutive samples one after another, and
// may repeat or leave out samples. -1 when none lies where the entry does.
int64_t SampleOf(const AVIndexEntry &e, const SampleTableAtoms &table, size_t guess,
                 std::vector<uint32_t> &byPosition) {
    const size_t n = table.positions.size();
    if (guess < n && table.positions[guess] == e.pos && table.sizes[guess] == uint32_t(e.size))
        return int64_t(guess);
    if (byPosition.empty()) {
        byPosition.resize(n);
        std::iota(byPosition.begin(), byPosition.end(), 0u);
        std::stable_sort(byPosition.begin(), byPosition.end(),
                         [&](uint32_t a, uint32_t b) { return table.positions[a] < table.positions[b]; });
    }
    auto at = std::lower_bound(byPosition.begin(), byPosition.end(), e.pos,
                               [&](uint32_t k, int64_t pos) { return table.positions[k] < pos; });
    for (; at != byPosition.end() && table.positions[*at] == e.pos; ++at)
        if (table.sizes[*at] == uint32_t(e.size)) return int64_t(*at);
    return -1;
}

// Works out what the stream's packets would say of the samples, from the
// index and the sample table's atoms; false when they cannot be known so.
bool Plan(AVStream *st, FileTrack *track, const SampleTableAtoms &table, IndexPlan &plan) {
    if (!table.usable || ParsedIntoPackets(st, table)) return false;
    const size_t count = EntryCount(st);
    plan.track = track;
    plan.stream = st;
    const AVIndexEntry *last = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const AVIndexEntry *e = EntryAt(st, i);
        // Times that do not rise are mended by libavformat packet by packet.
        if (!e || (last && e->timestamp <= last->timestamp)) return false;
        last = e;
    }
    const bool offsets = !table.displayOffsets.empty();
    if (!offsets) {
        // Without display offsets each packet lasts until the next, the
        // last one to the stream's end; where that is not after it, the
        // length would be libavformat's guess.
        return !last || (st->duration != AV_NOPTS_VALUE && LastSampleEnd(st) > last->timestamp);
    }
    // With them packets are given no length: libavformat gives each the
    // same one, from the frame rate, unless the pictures are fields, whose
    // parser may give them more.
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return false;
    if (st->codecpar->codec_id == AV_CODEC_ID_H264 && st->codecpar->field_order != AV_FIELD_PROGRESSIVE)
        return false;
    plan.displayOffsets.resize(count);
    std::vector<uint32_t> byPosition;
    size_t guess = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t sample = SampleOf(*EntryAt(st, i), table, guess, byPosition);
        if (sample < 0) return false;
        plan.displayOffsets[i] = table.displayShift + table.displayOffsets[size_t(sample)];
        guess = size_t(sample) + 1;
    }
    return true;
}

int64_t DisplayOffset(const IndexPlan &plan, size_t i) {
    return plan.displayOffsets.empty() ? 0 : plan.displayOffsets[i];
}

// Whether the stream's first packet is its first index entry as planned.
bool FirstPacketAsPlanned(const AVPacket *pkt, const IndexPlan &plan) {
    const AVIndexEntry *e = EntryAt(plan.stream, 0);
    if (!e || pkt->pos != e->pos || pkt->size != e->size || pkt->dts != e->timestamp) return false;
    if (pkt->pts != e->timestamp + DisplayOffset(plan, 0)) return false;
    const bool key = (e->flags & AVINDEX_KEYFRAME) || AlwaysKey(plan.stream);
    if (((pkt->flags & AV_PKT_FLAG_KEY) != 0) != key) return false;
    if (!plan.displayOffsets.empty()) return true;
    const AVIndexEntry *next = EntryCount(plan.stream) > 1 ? EntryAt(plan.stream, 1) : nullptr;
    const int64_t end = next ? next->timestamp : plan.stream->duration;
    return pkt->duration == end - e->timestamp;
}

void Fill(const IndexPlan &plan) {
    ++g_tablesFromIndex;
    AVStream *st = plan.stream;
    FileMedia &media = plan.track->media;
    const size_t count = EntryCount(st);
    const bool key = AlwaysKey(st);
    const bool video = media.mediaType == VideoMediaType;
    for (size_t i = 0; i < count; ++i) {
        const AVIndexEntry *e = EntryAt(st, i);
        if (e->size <= 0) continue;  // a packet of no bytes is no sample
        const AVIndexEntry *next = i + 1 < count ? EntryAt(st, i + 1) : nullptr;
        SampleEntry s;
        s.pos = e->pos;
        s.size = e->size;
        s.mediaTime = e->timestamp;
        s.displayTime = e->timestamp + DisplayOffset(plan, i);
        s.duration = ClampDuration(plan.displayOffsets.empty()
                                       ? (next ? next->timestamp : LastSampleEnd(st)) - e->timestamp
                                       : plan.givenDuration);
        s.sync = key || (e->flags & AVINDEX_KEYFRAME);
        s.discarded = (e->flags & AVINDEX_DISCARD_FRAME) != 0;
        media.samples.push_back(s);
        if (video) media.packetDurations.push_back(s.duration);
    }
}

}  // namespace

void TablesFromIndex(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream,
                     const MovieAtoms &atoms, int64_t fileSize) {
    PacketScan scan(ctx, {}, true, fileSize);
    std::vector<IndexPlan> plans(ctx->nb_streams);
    std::vector<AVDiscard> discard(ctx->nb_streams);
    size_t waiting = 0;  // plans whose first packet is still to come
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream *st = ctx->streams[i];
        discard[i] = st->discard;
        FileTrack *track = i < byStream.size() ? byStream[i] : nullptr;
        if (!track) continue;
        const auto found = atoms.tracks.find(st->id);
        // Samples in another file are not read: such a track gets no table.
        const bool planned = !atoms.fragmented && found != atoms.tracks.end() &&
                             !found->second.dataElsewhere && Plan(st, track, found->second.table, plans[i]);
        if (!planned) {
            plans[i] = IndexPlan();
            scan.Take(int(i), track);
        } else if (EntryCount(st) > 0) {
            ++waiting;
        }
    }
    // One pass: every packet of the scanned streams, the first of the others.
    AVPacket *pkt = av_packet_alloc();
    while (pkt && (waiting > 0 || scan.TakesAny()) && av_read_frame(ctx, pkt) >= 0) {
        const int s = pkt->stream_index;
        IndexPlan *plan = s >= 0 && unsigned(s) < ctx->nb_streams && plans[size_t(s)].track
                              ? &plans[size_t(s)]
                              : nullptr;
        if (plan && !plan->firstRead) {
            --waiting;
            if (FirstPacketAsPlanned(pkt, *plan)) {
                plan->firstRead = true;
                plan->givenDuration = pkt->duration;
                KeepFirstPacketFacts(pkt, plan->track->media);
                KeepPalette(pkt, plan->track->media);
                // The rest of its packets are not read.
                plan->stream->discard = AVDISCARD_ALL;
            } else {
                scan.Take(s, plan->track);
                *plan = IndexPlan();
            }
        }
        scan.Add(pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    scan.Finish();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = discard[i];
    // A stream whose first packet never came has none: its table stays empty.
    for (const IndexPlan &plan : plans)
        if (plan.track && plan.firstRead) Fill(plan);
}

}  // namespace qtml

extern "C" int64_t QTMLTestTablesFromIndex(void) { return g_tablesFromIndex.load(); }
