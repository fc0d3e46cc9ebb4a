// Writes a movie through a registered output format, the way the host does:
// streams with the module's pass-through encoders opened on them, the
// header, pictures and sound blocks through the encoders into packets, the
// trailer. Shared by the long-run and the writer-parameter tests.
//
// Header-only: it needs the host framework's declarations, which the common
// test library is not built with.
#pragma once

#include "hostav/host_framework.h"
#include "picture/I420Picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace writethrough {

// The movie a test wants written, and how its streams are set up.
struct WriteSpec {
    std::string path;
    AVOutputFormat *format = nullptr;
    int videoEncoderId = 0;   // the pass-through encoder's id; 0: no video stream
    int videoCodecId = 0;     // the id the stream asks for (selects the compressor)
    int width = 0, height = 0;
    AVRational rate{25, 1};   // frames per second (the host's convention)
    int audioEncoderId = 0;   // 0: no audio stream
    int audioCodecId = 0;
    int channels = 0, sampleRate = 0;
    int pictures = 2;
    int soundBlocks = 2;
    // Pictures larger than this are sent as a short packet instead, which
    // the muxer must refuse without reading past it.
    size_t largestPicture = size_t(64) << 20;
};

struct WriteOutcome {
    int header = 0;          // write_header's result
    int trailer = 0;
    int encoderFailures = 0; // encodes that returned a negative result
    int64_t position = 0;    // the byte stream's position after the last packet
    int audioFrameSize = 0;  // frame_size after the header
};

inline AVCodecContext *AddStream(AVFormatContext *s, CodecType type, int encoderId) {
    AVStream *st = av_new_stream(s, int(s->nb_streams));
    if (!st) return nullptr;
    st->codec->codec_type = type;
    AVCodec *encoder = avcodec_find_encoder(encoderId);
    if (encoder && avcodec_open(st->codec, encoder) < 0) return nullptr;
    return st->codec;
}

inline void SendPacket(AVFormatContext *s, int stream, uint8_t *data, int size) {
    AVPacket pkt{};
    pkt.pts = pkt.dts = AV_NOPTS_VALUE;
    pkt.data = data;
    pkt.size = size;
    pkt.stream_index = stream;
    s->oformat->write_packet(s, &pkt);
}

inline void SendPictures(AVFormatContext *s, int stream, const WriteSpec &wanted,
                         WriteOutcome &out) {
    AVCodecContext *c = s->streams[stream]->codec;
    const I420Picture layout = I420PictureOf(wanted.width, wanted.height);
    if (layout.total() == 0 || uint64_t(layout.total()) > wanted.largestPicture) {
        std::vector<uint8_t> shortPacket(64, 0x80);
        for (int i = 0; i < wanted.pictures; ++i)
            SendPacket(s, stream, shortPacket.data(), int(shortPacket.size()));
        return;
    }
    std::vector<uint8_t> picture(static_cast<size_t>(layout.total()));
    std::vector<uint8_t> packet(picture.size());
    for (int i = 0; i < wanted.pictures; ++i) {
        for (size_t b = 0; b < picture.size(); ++b) picture[b] = uint8_t(b * 7 + i * 13);
        AVFrame frame{};
        frame.data[0] = picture.data();
        frame.data[1] = picture.data() + layout.uOffset();
        frame.data[2] = picture.data() + layout.vOffset();
        frame.linesize[0] = wanted.width;
        frame.linesize[1] = frame.linesize[2] = layout.chromaWidth;
        const int size = avcodec_encode_video(c, packet.data(), int(packet.size()), &frame);
        if (size < 0) {
            ++out.encoderFailures;
            continue;
        }
        SendPacket(s, stream, packet.data(), size);
    }
}

inline void SendSound(AVFormatContext *s, int stream, const WriteSpec &wanted,
                      WriteOutcome &out) {
    AVCodecContext *c = s->streams[stream]->codec;
    const int64_t blockBytes = int64_t(c->frame_size) * c->channels * 2;
    if (blockBytes <= 0 || blockBytes > (int64_t(16) << 20)) return;
    std::vector<int16_t> samples(static_cast<size_t>(blockBytes / 2));
    std::vector<uint8_t> packet(static_cast<size_t>(blockBytes));
    for (int i = 0; i < wanted.soundBlocks; ++i) {
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = int16_t((k * 300 + i) & 0x3FFF);
        const int size =
            avcodec_encode_audio(c, packet.data(), int(packet.size()), samples.data());
        if (size < 0) {
            ++out.encoderFailures;
            continue;
        }
        SendPacket(s, stream, packet.data(), size);
    }
}

inline WriteOutcome WriteThrough(const WriteSpec &wanted) {
    WriteOutcome out;
    AVFormatContext *s = av_alloc_format_context();
    snprintf(s->filename, sizeof s->filename, "%s", wanted.path.c_str());
    s->oformat = wanted.format;
    if (wanted.format->priv_data_size > 0)
        s->priv_data = calloc(1, size_t(wanted.format->priv_data_size));

    int video = -1, audio = -1;
    if (wanted.videoEncoderId) {
        AVCodecContext *c = AddStream(s, CODEC_TYPE_VIDEO, wanted.videoEncoderId);
        if (c) {
            c->codec_id = wanted.videoCodecId;
            c->width = wanted.width;
            c->height = wanted.height;
            c->pix_fmt = PIX_FMT_YUV420P;
            c->time_base = wanted.rate;
            video = int(s->nb_streams) - 1;
        }
    }
    if (wanted.audioEncoderId) {
        AVCodecContext *c = AddStream(s, CODEC_TYPE_AUDIO, wanted.audioEncoderId);
        if (c) {
            c->codec_id = wanted.audioCodecId;
            c->channels = wanted.channels;
            c->sample_rate = wanted.sampleRate;
            c->sample_fmt = SAMPLE_FMT_S16;
            c->time_base = AVRational{wanted.sampleRate, 1};
            c->frame_size = 0;
            audio = int(s->nb_streams) - 1;
        }
    }

    out.header = wanted.format->write_header(s);
    if (out.header == 0) {
        if (audio >= 0) out.audioFrameSize = s->streams[audio]->codec->frame_size;
        if (video >= 0) SendPictures(s, video, wanted, out);
        if (audio >= 0) SendSound(s, audio, wanted, out);
        out.position = s->pb.pos;
        out.trailer = wanted.format->write_trailer(s);
    }
    for (unsigned i = 0; i < s->nb_streams; ++i)
        if (s->streams[i]->codec->codec) avcodec_close(s->streams[i]->codec);
    av_free_format_context(s);
    return out;
}

}  // namespace writethrough
