// Input format "host": reads any file the system FFmpeg reads and delivers
// what the module's demuxer delivers: decoded I420 pictures and interleaved
// 16-bit PCM, microsecond timestamps, a stream for each of the file's
// (those of one video and one sound stream delivered, as the host's
// `discard` leaves them), the duration and the tags. Probing scores 0: it is
// chosen by name.
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/system_ffmpeg/media_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mediahost {
namespace {

std::string g_inputError;

struct HostInputState {
    sysav::MediaReader *reader;
    bool discards_applied;
};

// A tag into a fixed field of the host's records, cut to fit before a whole
// UTF-8 character, as the module cuts them.
void CopyTag(char *field, size_t size, const std::string &value) {
    if (value.empty()) return;
    size_t length = std::min(value.size(), size - 1);
    if (length < value.size()) {
        while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

int HostReadClose(AVFormatContext *ctx) {
    auto *state = static_cast<HostInputState *>(ctx->priv_data);
    delete state->reader;
    state->reader = nullptr;
    return 0;
}

int HostReadHeader(AVFormatContext *ctx, AVFormatParameters *) {
    auto *state = static_cast<HostInputState *>(ctx->priv_data);
    std::string error;
    auto reader = sysav::MediaReader::Open(ctx->filename, &error);
    if (!reader) {
        g_inputError = error;
        return -1;
    }
    ctx->nb_streams = 0;
    const std::vector<sysav::StreamInfo> &streams = reader->Streams();
    for (size_t i = 0; i < streams.size(); ++i) {
        const sysav::StreamInfo &info = streams[i];
        // As many as the host takes; those beyond are counted, not read.
        if (i >= MAX_STREAMS) {
            reader->Skip(static_cast<int>(i));
            ++ctx->nb_unlisted_tracks;
            continue;
        }
        AVStream *st = av_new_stream(ctx, info.id);
        if (!st) {
            g_inputError = "cannot create a stream";
            return -2;
        }
        st->no_id = info.has_id ? 0 : 1;
        snprintf(st->not_read, sizeof st->not_read, "%s", info.not_read.c_str());
        av_set_pts_info(st, 64, 1, 1000000);
        st->duration = 0;
        // Times count from the file's start.
        st->start_time = info.has_start ? info.start_us : AV_NOPTS_VALUE;
        AVCodecContext *c = st->codec;
        // A format no codec is known for is given by its code alone, which
        // names nothing, as ffprobe gives it.
        if (info.unknown_codec_tag != 0) c->codec_tag = info.unknown_codec_tag;
        else snprintf(c->codec_name, sizeof c->codec_name, "%s", info.codec_name.c_str());
        if (info.kind == sysav::StreamKind::Video) {
            c->codec_type = CODEC_TYPE_VIDEO;
            if (info.attached_pic) st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
            c->codec_id = info.decodable ? CODEC_ID_RAWVIDEO : CODEC_ID_NONE;
            c->width = info.width;
            c->height = info.height;
            c->pix_fmt = PIX_FMT_YUV420P;
            c->time_base = {info.frame_rate.num, info.frame_rate.den};
            st->r_frame_rate = {info.base_rate.num, info.base_rate.den};
            c->sample_aspect_ratio = {info.pixel_aspect.num, info.pixel_aspect.den};
            if (info.chroma_location > 0 && info.chroma_location <= CHROMA_LOC_BOTTOM)
                c->chroma_sample_location = static_cast<ChromaLocation>(info.chroma_location);
            memcpy(st->display_matrix, info.display_matrix, sizeof st->display_matrix);
            c->color_primaries = info.color_primaries;
            c->color_trc = info.color_trc;
            c->colorspace = info.colorspace;
        } else if (info.kind != sysav::StreamKind::Audio) {
            c->codec_type = info.kind == sysav::StreamKind::Subtitle ? CODEC_TYPE_SUBTITLE
                            : info.kind == sysav::StreamKind::Attachment ? CODEC_TYPE_ATTACHMENT
                                                                         : CODEC_TYPE_DATA;
        } else {
            c->codec_type = CODEC_TYPE_AUDIO;
            c->codec_id = info.decodable ? CODEC_ID_PCM_S16LE : CODEC_ID_NONE;
            c->sample_rate = info.sample_rate;
            c->channels = info.channels;
            c->channel_layout = static_cast<int64_t>(info.channel_mask);
            c->sample_fmt = SAMPLE_FMT_S16;
            c->time_base = {info.sample_rate, 1};
        }
    }
    ctx->duration = reader->DurationUs();
    int64_t cut_at = 0;
    ctx->cut_short_at = reader->CutShort(&cut_at) ? cut_at : AV_NOPTS_VALUE;
    const sysav::Tags &tags = reader->FileTags();
    CopyTag(ctx->title, sizeof ctx->title, tags.title);
    CopyTag(ctx->author, sizeof ctx->author, tags.author);
    CopyTag(ctx->album, sizeof ctx->album, tags.album);
    CopyTag(ctx->genre, sizeof ctx->genre, tags.genre);
    CopyTag(ctx->comment, sizeof ctx->comment, tags.comment);
    state->reader = reader.release();
    return 0;
}

// The streams the host discarded are not read: settled once, at the first
// packet or seek.
void ApplyDiscards(AVFormatContext *ctx, HostInputState *state) {
    if (state->discards_applied) return;
    state->discards_applied = true;
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->discard >= AVDISCARD_ALL) state->reader->Skip(static_cast<int>(i));
}

// 0 with a packet, -1 at the end, AVERROR_IO at the end of a file cut short,
// AVERROR_INVALIDDATA when the file cannot be read further.
int HostReadPacket(AVFormatContext *ctx, AVPacket *pkt) {
    auto *state = static_cast<HostInputState *>(ctx->priv_data);
    if (!state->reader) return -1;
    ApplyDiscards(ctx, state);
    sysav::Sample sample;
    std::string error;
    const sysav::MediaReader::Result read = state->reader->Next(&sample, &error);
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->pictures_lost = state->reader->PicturesLost(static_cast<int>(i));
    switch (read) {
    case sysav::MediaReader::Result::End:
        return -1;
    case sysav::MediaReader::Result::CutShort:
        g_inputError = "the file is cut short (a sample it lists lies past its end)";
        return AVERROR_IO;
    case sysav::MediaReader::Result::Error:
        g_inputError = error;
        return AVERROR_INVALIDDATA;
    case sysav::MediaReader::Result::Sample:
        break;
    }
    pkt->data = const_cast<uint8_t *>(sample.data);
    pkt->size = static_cast<int>(sample.size);
    pkt->stream_index = sample.stream;
    pkt->pts = sample.pts_us;
    pkt->dts = AV_NOPTS_VALUE;
    pkt->duration = static_cast<int>(sample.duration_us);
    pkt->destruct = nullptr;
    pkt->flags |= PKT_FLAG_KEY;
    return 0;
}

// Times are microseconds for every stream and for none (-1) alike.
int HostReadSeek(AVFormatContext *ctx, int, int64_t timestamp, int) {
    auto *state = static_cast<HostInputState *>(ctx->priv_data);
    if (!state->reader) return -1;
    ApplyDiscards(ctx, state);
    return state->reader->Seek(timestamp) ? 0 : -1;
}

int HostProbe(AVProbeData *) { return 0; }

AVInputFormat MakeHostInput() {
    AVInputFormat f{};
    f.name = "host";
    f.long_name = "system FFmpeg reader";
    f.priv_data_size = sizeof(HostInputState);
    f.read_probe = HostProbe;
    f.read_header = HostReadHeader;
    f.read_packet = HostReadPacket;
    f.read_close = HostReadClose;
    f.read_seek = HostReadSeek;
    f.flags = AVFMT_NOFILE;  // reads the file by its name
    return f;
}

AVInputFormat g_hostInput = MakeHostInput();

}  // namespace

AVInputFormat *HostInputFormat() { return &g_hostInput; }
const std::string &HostInputError() { return g_inputError; }

void HostInputSwapPicture(AVFormatContext *ctx, std::vector<uint8_t> *buffer) {
    auto *state = static_cast<HostInputState *>(ctx->priv_data);
    if (ctx->iformat == &g_hostInput && state->reader) state->reader->SwapPictureBuffer(buffer);
}

bool HostInputIsMovie(AVFormatContext *ctx) {
    auto *state = static_cast<HostInputState *>(ctx->priv_data);
    return ctx->iformat == &g_hostInput && state->reader && state->reader->IsQuickTimeMovie();
}

}  // namespace mediahost
