#include "platform/qtml/samples/tables_from_packets.h"
#include "platform/qtml/time_rescale.h"
#include "platform/qtml/samples/missing_display_times.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <numeric>

namespace qtml {
namespace {

int32_t ClampDuration(int64_t duration) {
    return int32_t(std::clamp<int64_t>(duration, INT32_MIN, INT32_MAX));
}

// The frames a packet's start (`offset` 0) or end (4) holds that are not to
// be played, as libavformat marks them.
int32_t SkippedSamples(const AVPacket *pkt, int offset) {
    size_t size = 0;
    const uint8_t *side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!side || size < 10) return 0;
    return int32_t(std::min<uint32_t>(AV_RL32(side + offset), INT32_MAX));
}

// A QuickTime stream's last packet is given the length libavformat works
// out from the stream's length; where the track's samples were moved later
// by empty edits, the sample's own length is longer (pictures with display
// offsets are given lengths of their own).
void EndLastSampleAsTheTableDoes(const AVStream *st, FileMedia &media) {
    if (media.samples.empty() || st->start_time == AV_NOPTS_VALUE || st->start_time <= 0) return;
    const SampleEntry last = media.samples.back();
    const int64_t end = LastSampleEnd(st);
    if (last.displayTime != last.mediaTime || end == AV_NOPTS_VALUE || end <= last.mediaTime) return;
    const int32_t duration = ClampDuration(end - last.mediaTime);
    media.samples.SetLastDuration(duration);
    if (!media.packetDurations.empty()) media.packetDurations.back() = duration;
}

}  // namespace

int64_t LastSampleEnd(const AVStream *st) {
    if (st->duration == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    const int64_t shift = st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
    return shift > INT64_MAX - st->duration ? INT64_MAX : st->duration + shift;
}

PacketScan::PacketScan(AVFormatContext *ctx, std::vector<FileTrack *> byStream, bool byPosition,
                       int64_t fileSize)
    : ctx_(ctx), byStream_(std::move(byStream)), byPosition_(byPosition), fileSize_(fileSize),
      lastEnd_(ctx->nb_streams, AV_NOPTS_VALUE), missing_(ctx->nb_streams), jumps_(ctx) {
    byStream_.resize(ctx->nb_streams, nullptr);
}

PacketScan::~PacketScan() = default;

void PacketScan::Take(int stream, FileTrack *track) {
    if (stream >= 0 && size_t(stream) < byStream_.size()) byStream_[size_t(stream)] = track;
}

bool PacketScan::Takes(int stream) const {
    return stream >= 0 && size_t(stream) < byStream_.size() && byStream_[size_t(stream)];
}

bool PacketScan::TakesAny() const {
    for (const FileTrack *track : byStream_)
        if (track) return true;
    return false;
}

void PacketScan::Add(AVPacket *pkt) {
    FileTrack *track = Takes(pkt->stream_index) ? byStream_[size_t(pkt->stream_index)] : nullptr;
    if (!track) return;
    jumps_.Mend(pkt);
    // A sample read by position must lie wholly inside the file; a packet
    // the demuxer could only read in part is no sample.
    const bool whole = !byPosition_ || (pkt->pos >= 0 && pkt->pos + pkt->size <= fileSize_ &&
                                        !(pkt->flags & AV_PKT_FLAG_CORRUPT));
    if (pkt->size <= 0 || !whole) return;
    const size_t stream = size_t(pkt->stream_index);
    SampleEntry entry;
    int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (dts == AV_NOPTS_VALUE) dts = lastEnd_[stream] != AV_NOPTS_VALUE ? lastEnd_[stream] : 0;
    entry.mediaTime = dts;  // made relative to the first sample later
    entry.displayTime = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : dts;
    entry.duration = ClampDuration(pkt->duration);
    entry.size = pkt->size;
    entry.sync = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    entry.discarded = (pkt->flags & AV_PKT_FLAG_DISCARD) != 0;
    entry.pos = pkt->pos;
    lastEnd_[stream] = dts + std::max<int64_t>(pkt->duration, 0);
    auto &media = track->media;
    if (media.samples.empty()) KeepFirstPacketFacts(pkt, media);
    if (av_packet_get_side_data(pkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr)) media.encrypted = true;
    KeepPalette(pkt, media);
    if (media.mediaType == VideoMediaType)
        missing_[stream].Add(entry, pkt->pts != AV_NOPTS_VALUE, [&media](const SampleEntry &e) {
            media.samples.push_back(e);
            media.packetDurations.push_back(e.duration);
        });
    else
        media.samples.push_back(entry);
    // Containers that know the exact length (Ogg, WebM) mark the
    // padding of the last sound packet; it is decoded, not heard.
    media.endTrimSamples = SkippedSamples(pkt, 4);
}

void PacketScan::Finish() {
    for (size_t i = 0; i < byStream_.size(); ++i) {
        FileTrack *track = byStream_[i];
        if (!track) continue;
        FileMedia &media = track->media;
        media.timesMended = jumps_.Mended();
        if (media.mediaType == VideoMediaType) {
            missing_[i].Finish([&media](const SampleEntry &e) {
                media.samples.push_back(e);
                media.packetDurations.push_back(e.duration);
            });
            // Pictures stored out of display order without their display
            // times are put in order by the decoder alone.
            media.timedByDecoder = missing_[i].OrderedByDecoder() && ctx_->streams[i]->codecpar->video_delay > 0;
        }
        if (byPosition_) EndLastSampleAsTheTableDoes(ctx_->streams[i], media);
    }
}

void KeepFirstPacketFacts(const AVPacket *pkt, FileMedia &media) {
    media.startSkipSamples = SkippedSamples(pkt, 0);
    if (av_packet_get_side_data(pkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr)) media.encrypted = true;
}

void KeepPalette(const AVPacket *pkt, FileMedia &media) {
    if (media.mediaType != VideoMediaType || !media.palette.empty()) return;
    size_t size = 0;
    const uint8_t *palette = av_packet_get_side_data(pkt, AV_PKT_DATA_PALETTE, &size);
    if (palette && size == AVPALETTE_SIZE) media.palette.assign(palette, palette + size);
}

// Collects every packet of the file into the tracks' sample tables.
void ScanPackets(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream, bool byPosition,
                 int64_t fileSize) {
    PacketScan scan(ctx, byStream, byPosition, fileSize);
    AVPacket *pkt = av_packet_alloc();
    while (pkt && av_read_frame(ctx, pkt) >= 0) {
        scan.Add(pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    scan.Finish();
}

void AddSamplesPastTheEnd(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream) {
    for (unsigned i = 0; i < ctx->nb_streams && i < byStream.size(); ++i) {
        if (!byStream[i]) continue;
        auto &samples = byStream[i]->media.samples;
        AVStream *st = ctx->streams[i];
        const int count = avformat_index_get_entries_count(st);
        int next = 0;  // the first index entry the pass did not read
        int64_t offset = 0;  // display time after decode time, as the last sample read had it
        if (!samples.empty()) {
            next = count;
            for (int k = count - 1; k >= 0; --k) {
                const AVIndexEntry *e = avformat_index_get_entry(st, k);
                if (e && e->pos == samples.back().pos) {
                    next = k + 1;
                    break;
                }
            }
            offset = samples.back().displayTime - samples.back().mediaTime;
        }
        for (int k = next; k < count; ++k) {
            const AVIndexEntry *e = avformat_index_get_entry(st, k);
            if (!e || e->size <= 0) continue;
            const AVIndexEntry *after = k + 1 < count ? avformat_index_get_entry(st, k + 1) : nullptr;
            SampleEntry entry;
            entry.pos = e->pos;
            entry.size = e->size;
            entry.mediaTime = e->timestamp;
            entry.displayTime = e->timestamp + offset;
            // The last one lasts to the end of the stream the header gives.
            const int64_t end = LastSampleEnd(st);
            int64_t duration = after ? after->timestamp - e->timestamp
                                     : (end != AV_NOPTS_VALUE && end > e->timestamp ? end - e->timestamp : 0);
            if (duration <= 0) duration = samples.empty() ? 1 : samples.back().duration;
            entry.duration = ClampDuration(duration);
            entry.sync = (e->flags & AVINDEX_KEYFRAME) != 0;
            entry.discarded = (e->flags & AVINDEX_DISCARD_FRAME) != 0;
            samples.push_back(entry);
            if (byStream[i]->media.mediaType == VideoMediaType)
                byStream[i]->media.packetDurations.push_back(entry.duration);
        }
    }
}

void ChooseMediaClock(FileMedia &media, int64_t tickNum, int64_t tickDen) {
    tickNum = std::max<int64_t>(tickNum, 1);
    tickDen = std::max<int64_t>(tickDen, 1);
    const AVCodecParameters *par = media.codecpar;
    const bool fastSound = par && par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0xFFFF;
    if (fastSound && !media.quickTimeTags) {
        media.scale = par->sample_rate;
        const int64_t units = int64_t(par->sample_rate) * tickNum;
        const int64_t common = std::gcd(units, tickDen);
        media.unitsPerTickNum = units / common;
        media.unitsPerTickDen = tickDen / common;
        return;
    }
    media.scale = TimeScale(std::min<int64_t>(tickDen, INT32_MAX));
    media.unitsPerTickNum = tickNum;
    media.unitsPerTickDen = 1;
}

int64_t MediaUnitsOfTicks(const FileMedia &media, int64_t ticks) {
    return UnitsOfTicks(ticks, media.unitsPerTickNum, media.unitsPerTickDen);
}

int64_t TicksAtOrBefore(const FileMedia &media, int64_t units) {
    return Rescale(units, media.unitsPerTickDen, std::max<int64_t>(media.unitsPerTickNum, 1),
                   Rounding::TowardMinusInfinity);
}

void NormaliseTimes(FileMedia &media) {
    if (media.samples.empty()) return;
    const auto &samples = media.samples;
    media.firstTick = samples.front().mediaTime;
    media.duration = media.samples.Normalise(media.unitsPerTickNum, media.unitsPerTickDen);

    // The packets' own durations are kept only where one differs from the
    // time until the next sample.
    auto &own = media.packetDurations;
    bool differs = false;
    for (size_t i = 0; i < own.size() && i < samples.size(); ++i) {
        own[i] = ClampDuration(MediaUnitsOfTicks(media, std::max(own[i], 0)));
        differs |= own[i] != samples[i].duration;
    }
    if (!differs || own.size() != samples.size()) std::deque<int32_t>().swap(own);
}

int32_t SampleDecodeDuration(const FileMedia &media, size_t index) {
    if (index >= media.samples.size()) return 0;
    const int32_t own = index < media.packetDurations.size() ? media.packetDurations[index] : 0;
    return own > 0 ? own : media.samples[index].duration;
}

}  // namespace qtml
