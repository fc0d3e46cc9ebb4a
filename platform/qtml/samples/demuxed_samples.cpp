// Samples of containers that frame their packets (Matroska, WebM, MPEG-TS,
// AVI, Ogg...): each media reads them through a demuxer of its own that
// delivers only its stream. Reading in order goes forward through the file
// once; a sample out of order, or far ahead, seeks the demuxer near it and
// finds its place again by the packet's position in the file. Only the
// sample last read is kept.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/samples/held_sample_bytes.h"
#include "platform/qtml/movies/input_open.h"
#include "platform/qtml/samples/sample_source.h"
#include "platform/qtml/samples/tables_from_packets.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qtml {
namespace {

// Reading forward past this many bytes of the file costs more than a seek.
constexpr int64_t kForwardReadLimit = 8 << 20;
// Without positions: reading forward past this many seconds costs more.
constexpr int64_t kForwardSecondsLimit = 10;
// Packets of the stream read after a seek to find one that names its sample.
constexpr int kRecogniseTries = 64;

class DemuxedSamples : public SampleSource {
public:
    DemuxedSamples(const FileMedia &media, std::string path)
        : media_(media), path_(std::move(path)), read_(av_packet_alloc()), cached_(av_packet_alloc()) {}

    ~DemuxedSamples() override {
        DropCached();
        av_packet_free(&cached_);
        av_packet_free(&read_);
        if (ctx_) CloseInputFile(ctx_);
    }

    OSErr Copy(size_t index, int32_t offset, int32_t size, uint8_t *out) override {
        const OSErr err = Fetch(index);
        if (err != noErr) return err;
        if (offset < 0 || size < 0 || int64_t(offset) + size > cached_->size) return paramErr;
        std::memcpy(out, cached_->data + offset, size_t(size));
        return noErr;
    }

    OSErr Packet(size_t index, AVPacket *pkt) override {
        const OSErr err = Fetch(index);
        if (err != noErr) return err;
        // Hands over the demuxer's own padded buffer; no copy.
        pkt->buf = HoldBufferBytes(cached_->buf, cached_->data, size_t(cached_->size));
        if (!pkt->buf) return memFullErr;
        pkt->data = cached_->data;
        pkt->size = cached_->size;
        return noErr;
    }

private:
    OSErr Fetch(size_t index) {
        if (!read_ || !cached_) return memFullErr;
        if (index >= media_.samples.size()) return paramErr;
        if (int64_t(index) == cachedIndex_) return noErr;
        if (!ctx_ || next_ < 0 || int64_t(index) < next_ || FarAhead(index)) {
            if (!ctx_ || !SeekNear(index)) {
                const OSErr err = Reopen();
                if (err != noErr) return err;
            }
        }
        return ReadForward(index);
    }

    // Opens the file afresh: its first packet of the stream is sample 0.
    OSErr Reopen() {
        if (ctx_) CloseInputFile(ctx_);
        ctx_ = OpenInputFile(path_);
        next_ = -1;
        if (!ctx_) return ioErr;
        if (unsigned(media_.streamIndex) >= ctx_->nb_streams) return ioErr;
        for (unsigned i = 0; i < ctx_->nb_streams; ++i)
            if (int(i) != media_.streamIndex) ctx_->streams[i]->discard = AVDISCARD_ALL;
        next_ = 0;
        return noErr;
    }

    // Whether every sample has a position and they never go back, so that a
    // packet's position names its sample.
    bool PositionsOrdered() {
        if (positionsChecked_) return positionsOrdered_;
        positionsChecked_ = true;
        const auto &samples = media_.samples;
        positionsOrdered_ = !samples.empty() && samples.front().pos >= 0;
        for (size_t i = 1; i < samples.size() && positionsOrdered_; ++i)
            positionsOrdered_ = samples[i].pos >= samples[i - 1].pos;
        return positionsOrdered_;
    }

    // Whether the sample lies so far ahead of the demuxer, in the file or in
    // time, that seeking is cheaper than reading on.
    bool FarAhead(size_t index) {
        if (size_t(next_) >= media_.samples.size()) return false;
        const SampleEntry &next = media_.samples[size_t(next_)];
        const SampleEntry &wanted = media_.samples[index];
        if (PositionsOrdered()) return wanted.pos - next.pos > kForwardReadLimit;
        return wanted.mediaTime - next.mediaTime > int64_t(media_.scale) * kForwardSecondsLimit;
    }

    // Seeks to the last key frame at or before the sample and recognises a
    // packet the demuxer then gives; false when that fails, and the caller
    // starts from the beginning instead.
    bool SeekNear(size_t index) {
        if (!ctx_->pb || !(ctx_->pb->seekable & AVIO_SEEKABLE_NORMAL)) return false;
        const SampleEntry &wanted = media_.samples[index];
        const int64_t ticks = TicksAtOrBefore(media_, wanted.mediaTime) + media_.firstTick;
        next_ = -1;
        if (av_seek_frame(ctx_, media_.streamIndex, ticks, AVSEEK_FLAG_BACKWARD) < 0) return false;
        // Packets that cannot be told apart from their neighbours are passed
        // over until one can, as long as it comes before the sample wanted.
        for (int tries = 0; tries < kRecogniseTries && av_read_frame(ctx_, read_) >= 0;) {
            if (read_->stream_index != media_.streamIndex || read_->size <= 0) {
                av_packet_unref(read_);
                continue;
            }
            ++tries;
            const size_t found = Recognise(*read_);
            if (found == kNotFound) {
                av_packet_unref(read_);
                continue;
            }
            if (found > index) break;  // the seek went past it
            Cache(found);
            next_ = cachedIndex_ + 1;
            return true;
        }
        av_packet_unref(read_);
        return false;
    }

    static constexpr size_t kNotFound = SIZE_MAX;

    // The sample a packet read after a seek is, by its decode time (media
    // times rise from sample to sample, so a time names one) or else by its
    // position in the file; either way of its size. Packets of one block of
    // the file share a position: when two samples could be the packet, or
    // it has neither time nor position, it is not recognised.
    size_t Recognise(const AVPacket &pkt) {
        const auto &samples = media_.samples;
        if (pkt.dts != AV_NOPTS_VALUE && !media_.timesMended) {
            const int64_t time = MediaUnitsOfTicks(media_, pkt.dts - media_.firstTick);
            auto at = std::lower_bound(samples.begin(), samples.end(), time,
                                       [](const SampleEntry &s, int64_t t) { return s.mediaTime < t; });
            if (at != samples.end() && at->mediaTime == time && at->size == pkt.size)
                return size_t(at - samples.begin());
            return kNotFound;
        }
        if (pkt.pos < 0 || !PositionsOrdered()) return kNotFound;
        auto at = std::lower_bound(samples.begin(), samples.end(), pkt.pos,
                                   [](const SampleEntry &s, int64_t p) { return s.pos < p; });
        size_t found = kNotFound;
        for (; at != samples.end() && at->pos == pkt.pos; ++at) {
            if (at->size != pkt.size) continue;
            if (found != kNotFound) return kNotFound;
            found = size_t(at - samples.begin());
        }
        return found;
    }

    OSErr ReadForward(size_t index) {
        while (int64_t(index) != cachedIndex_) {
            const int r = av_read_frame(ctx_, read_);
            if (r < 0) {
                next_ = -1;
                // The file ended before the sample: it was cut short.
                return r == AVERROR_EOF || avio_feof(ctx_->pb) ? OSErr(eofErr) : OSErr(ioErr);
            }
            if (read_->stream_index != media_.streamIndex || read_->size <= 0) {
                av_packet_unref(read_);
                continue;
            }
            const int64_t k = next_++;
            if (k == int64_t(index)) {
                if (read_->size != media_.samples[index].size) {
                    av_packet_unref(read_);
                    next_ = -1;
                    return ioErr;  // not the file the table was made from
                }
                Cache(index);
            } else {
                av_packet_unref(read_);
                if (k > int64_t(index)) {
                    next_ = -1;
                    return ioErr;
                }
            }
        }
        return noErr;
    }

    void Cache(size_t index) {
        DropCached();
        av_packet_move_ref(cached_, read_);
        AddHeldSampleBytes(cached_->size);
        cachedIndex_ = int64_t(index);
    }

    void DropCached() {
        if (cachedIndex_ < 0) return;
        ReleaseHeldSampleBytes(cached_->size);
        av_packet_unref(cached_);
        cachedIndex_ = -1;
    }

    const FileMedia &media_;
    const std::string path_;
    AVFormatContext *ctx_ = nullptr;
    AVPacket *read_;
    AVPacket *cached_;           // the sample last read
    int64_t cachedIndex_ = -1;
    int64_t next_ = -1;          // the sample the demuxer delivers next; -1 unknown
    bool positionsChecked_ = false;
    bool positionsOrdered_ = false;
};

}  // namespace

std::unique_ptr<SampleSource> MakeDemuxedSamples(const FileMedia &media, const std::string &path) {
    return std::make_unique<DemuxedSamples>(media, path);
}

}  // namespace qtml
