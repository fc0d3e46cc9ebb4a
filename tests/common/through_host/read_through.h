// Reads a file to its end through a registered input format, the way the
// host does: read_header, every packet through its stream's decoder (with
// the decoded planes and samples read back, as the host copies them), then
// read_close. Shared by the fuzz target and the long-run tests.
//
// Header-only: it needs the host framework's declarations, which the common
// test library is not built with.
#pragma once

#include "hostav/host_framework.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace readthrough {

struct ReadOutcome {
    int header = 0;             // read_header's result
    int64_t packets = 0;        // packets with data
    int64_t pictures = 0;       // pictures the video decoder gave
    int64_t soundBytes = 0;     // bytes the audio decoder gave
    int64_t emptyReads = 0;     // reads that delivered nothing
    bool stoppedEarly = false;  // a limit below ended the reading
    uint32_t checksum = 0;      // over every decoded byte, so none is skipped
};

struct ReadLimits {
    int64_t maxPackets = 1 << 20;
    int64_t maxEmptyReadsInARow = 10000;  // the host's own limit
    // Bounds on the work one file may ask for: a few bytes can claim huge
    // pictures, whose reading is then slow but not wrong. Streams of more
    // pixels a picture are opened and closed but not read.
    int64_t maxPixelsPerPicture = INT64_MAX;
    int64_t maxPacketBytes = INT64_MAX;  // in all packets together
};

inline uint32_t SumBytes(const uint8_t *p, size_t n, uint32_t sum) {
    for (size_t i = 0; i < n; ++i) sum = sum * 31u + p[i];
    return sum;
}

// Reads a decoded picture's planes row by row within their line sizes, as
// the host copies them out.
inline uint32_t SumPicture(const AVCodecContext *c, const AVFrame &picture, uint32_t sum) {
    const int chromaWidth = c->width / 2, chromaHeight = c->height / 2;
    const int widths[3] = {c->width, chromaWidth, chromaWidth};
    const int heights[3] = {c->height, chromaHeight, chromaHeight};
    for (int plane = 0; plane < 3; ++plane) {
        if (!picture.data[plane]) continue;
        for (int row = 0; row < heights[plane]; ++row)
            sum = SumBytes(picture.data[plane] + size_t(row) * size_t(picture.linesize[plane]),
                           size_t(widths[plane]), sum);
    }
    return sum;
}

inline void OpenDecoders(AVFormatContext *s) {
    for (unsigned i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i) {
        AVCodecContext *c = s->streams[i]->codec;
        AVCodec *decoder = avcodec_find_decoder(c->codec_id);
        if (decoder) avcodec_open(c, decoder);
    }
}

inline void CloseDecoders(AVFormatContext *s) {
    for (unsigned i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i)
        if (s->streams[i]->codec->codec) avcodec_close(s->streams[i]->codec);
}

inline void Decode(AVFormatContext *s, const AVPacket &pkt, std::vector<uint8_t> &soundBuffer,
                   ReadOutcome &out) {
    if (pkt.stream_index < 0 || unsigned(pkt.stream_index) >= s->nb_streams) return;
    AVCodecContext *c = s->streams[pkt.stream_index]->codec;
    if (!c->codec) return;
    if (c->codec_type == CODEC_TYPE_VIDEO) {
        AVFrame picture{};
        int gotPicture = 0;
        if (avcodec_decode_video(c, &picture, &gotPicture, pkt.data, pkt.size) >= 0 &&
            gotPicture) {
            out.checksum = SumPicture(c, picture, out.checksum);
            ++out.pictures;
        }
    } else if (c->codec_type == CODEC_TYPE_AUDIO) {
        if (soundBuffer.size() < size_t(pkt.size)) soundBuffer.resize(size_t(pkt.size));
        int produced = int(soundBuffer.size());
        if (avcodec_decode_audio2(c, reinterpret_cast<int16_t *>(soundBuffer.data()), &produced,
                                  pkt.data, pkt.size) >= 0 &&
            produced > 0 && size_t(produced) <= soundBuffer.size()) {
            out.checksum = SumBytes(soundBuffer.data(), size_t(produced), out.checksum);
            out.soundBytes += produced;
        }
    }
}

inline ReadOutcome ReadThrough(AVInputFormat *format, const char *path,
                               const ReadLimits &limits = ReadLimits()) {
    ReadOutcome out;
    AVFormatContext *s = av_alloc_format_context();
    if (!s) {
        out.header = -1;
        return out;
    }
    snprintf(s->filename, sizeof s->filename, "%s", path);
    s->iformat = format;
    if (format->priv_data_size > 0) s->priv_data = calloc(1, size_t(format->priv_data_size));
    AVFormatParameters params{};
    out.header = format->read_header(s, &params);
    if (out.header != 0) {
        av_free_format_context(s);
        return out;
    }
    OpenDecoders(s);
    std::vector<uint8_t> soundBuffer(192000);
    int64_t emptyInARow = 0, packetBytes = 0;
    for (unsigned i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i) {
        const AVCodecContext *c = s->streams[i]->codec;
        if (c->codec_type == CODEC_TYPE_VIDEO &&
            int64_t(c->width) * int64_t(c->height) > limits.maxPixelsPerPicture)
            out.stoppedEarly = true;
    }
    while (!out.stoppedEarly) {
        if (out.packets >= limits.maxPackets || emptyInARow >= limits.maxEmptyReadsInARow ||
            packetBytes >= limits.maxPacketBytes) {
            out.stoppedEarly = true;
            break;
        }
        AVPacket pkt{};
        pkt.pts = pkt.dts = AV_NOPTS_VALUE;
        pkt.stream_index = -1;
        if (format->read_packet(s, &pkt) == -1) break;
        if (!pkt.data || pkt.size <= 0) {
            ++out.emptyReads;
            ++emptyInARow;
            continue;
        }
        emptyInARow = 0;
        ++out.packets;
        packetBytes += pkt.size;
        out.checksum = SumBytes(pkt.data, size_t(pkt.size), out.checksum);
        Decode(s, pkt, soundBuffer, out);
    }
    format->read_close(s);
    CloseDecoders(s);
    av_free_format_context(s);
    return out;
}

}  // namespace readthrough
