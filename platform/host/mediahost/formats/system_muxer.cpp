// Output format "system": any muxer of the system FFmpeg, fed with raw I420
// video and 16-bit PCM. The muxer writes through the host's byte stream.
#include "platform/host/mediahost/formats/byte_io.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/system_ffmpeg/media_writer.h"
#include "platform/host/mediahost/formats/muxer_common.h"
#include "platform/host/mediahost/timing/timestamps.h"

#include <cstdio>
#include <cstring>

namespace mediahost {
namespace {

struct SystemState {
    char muxer[64];
    sysav::MediaWriter *writer;
    int writer_stream[MAX_STREAMS];  // -1: not written
};

int SystemWriteHeader(AVFormatContext *ctx) {
    auto *state = static_cast<SystemState *>(ctx->priv_data);
    ByteIOContext *pb = &ctx->pb;
    sysav::ByteSink sink;
    sink.write = [pb](const uint8_t *data, size_t size) {
        ByteIOWrite(pb, data, size);
        return ByteIOOk(pb);
    };
    if (pb->seek)
        sink.seek = [pb](int64_t offset, int whence) -> int64_t {
            if (whence == SEEK_CUR) offset += pb->pos;
            else if (whence != SEEK_SET) return -1;
            return ByteIOSeek(pb, offset);
        };
    std::string error;
    auto writer = sysav::MediaWriter::Create(state->muxer, sink, &error);
    if (!writer) {
        SetHostMuxerError(error);
        return -1;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecContext *c = ctx->streams[i]->codec;
        state->writer_stream[i] = -1;
        if (c->codec_type == CODEC_TYPE_VIDEO)
            state->writer_stream[i] =
                writer->AddVideo(c->width, c->height, {c->time_base.num, c->time_base.den});
        else if (c->codec_type == CODEC_TYPE_AUDIO)
            state->writer_stream[i] = writer->AddAudio(c->sample_rate, c->channels,
                                                       static_cast<uint64_t>(c->channel_layout));
        else
            continue;
        if (state->writer_stream[i] < 0) {
            SetHostMuxerError("the " + std::string(state->muxer) + " muxer cannot hold stream " +
                              std::to_string(i) + " as raw " +
                              (c->codec_type == CODEC_TYPE_VIDEO ? "I420 pictures" : "PCM"));
            return -1;
        }
    }
    if (!writer->Begin(&error)) {
        SetHostMuxerError(error);
        return -1;
    }
    state->writer = writer.release();
    return 0;
}

int SystemWritePacket(AVFormatContext *ctx, AVPacket *pkt) {
    auto *state = static_cast<SystemState *>(ctx->priv_data);
    if (!state->writer || pkt->stream_index < 0 ||
        pkt->stream_index >= static_cast<int>(ctx->nb_streams))
        return -1;
    const int target = state->writer_stream[pkt->stream_index];
    if (target < 0 || pkt->size <= 0) return 0;
    const AVStream *st = ctx->streams[pkt->stream_index];
    const AVCodecContext *c = st->codec;
    std::string error;
    bool ok;
    if (c->codec_type == CODEC_TYPE_VIDEO) {
        // Stream time base to frame numbers: pts x tb x rate.
        const int64_t frame = Rescale(pkt->pts, int64_t(st->time_base.num) * c->time_base.num,
                                      int64_t(st->time_base.den) * c->time_base.den);
        ok = state->writer->WriteVideo(target, pkt->data, pkt->size, frame, &error);
    } else {
        const int64_t sample = Rescale(pkt->pts, int64_t(st->time_base.num) * c->sample_rate,
                                       st->time_base.den);
        ok = state->writer->WriteAudio(target, pkt->data, pkt->size, sample, &error);
    }
    if (!ok) SetHostMuxerError(error);
    return ok ? 0 : -1;
}

int SystemWriteTrailer(AVFormatContext *ctx) {
    auto *state = static_cast<SystemState *>(ctx->priv_data);
    if (!state->writer) return -1;
    std::string error;
    const bool ok = state->writer->Finish(&error);
    delete state->writer;
    state->writer = nullptr;
    if (!ok) SetHostMuxerError(error);
    return ok && ByteIOFlush(&ctx->pb) ? 0 : -1;
}

AVOutputFormat MakeSystem() {
    AVOutputFormat f{};
    f.name = "system";
    f.long_name = "any muxer of the system FFmpeg (raw video, PCM)";
    f.priv_data_size = sizeof(SystemState);
    f.audio_codec = CODEC_ID_PCM_S16LE;
    f.video_codec = CODEC_ID_RAWVIDEO;
    f.write_header = SystemWriteHeader;
    f.write_packet = SystemWritePacket;
    f.write_trailer = SystemWriteTrailer;
    return f;
}

AVOutputFormat g_system = MakeSystem();

}  // namespace

AVOutputFormat *SystemOutputFormat() { return &g_system; }

void SetSystemMuxer(AVFormatContext *ctx, const std::string &muxer_name) {
    auto *state = static_cast<SystemState *>(ctx->priv_data);
    snprintf(state->muxer, sizeof state->muxer, "%s", muxer_name.c_str());
}

bool WritesThroughByteStream(const AVOutputFormat *format) {
    return format == Y4mOutputFormat() || format == WavOutputFormat() ||
           format == SystemOutputFormat();
}

}  // namespace mediahost
