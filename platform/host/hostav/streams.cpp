// Format contexts and their streams.
#include "hostav/host_framework.h"

#include <stdlib.h>

namespace {

int GreatestCommonDivisor(int a, int b) {
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The defaults a fresh codec context starts from: nothing chosen yet.
void SetCodecContextDefaults(AVCodecContext *c) {
    c->codec_type = CODEC_TYPE_UNKNOWN;
    c->codec_id = CODEC_ID_NONE;
    c->pix_fmt = PIX_FMT_NONE;
    c->sample_fmt = SAMPLE_FMT_S16;
    c->time_base = AVRational{0, 1};
    c->color_primaries = c->color_trc = c->colorspace = AVCOL_UNSPECIFIED;
}

}  // namespace

extern "C" {

AVStream *av_new_stream(AVFormatContext *s, int id) {
    if (!s || s->nb_streams >= MAX_STREAMS) return nullptr;
    AVStream *st = static_cast<AVStream *>(calloc(1, sizeof(AVStream)));
    AVCodecContext *codec = static_cast<AVCodecContext *>(calloc(1, sizeof(AVCodecContext)));
    if (!st || !codec) {
        free(st);
        free(codec);
        return nullptr;
    }
    SetCodecContextDefaults(codec);
    st->codec = codec;
    st->index = static_cast<int>(s->nb_streams);
    st->id = id;
    st->start_time = AV_NOPTS_VALUE;
    st->duration = AV_NOPTS_VALUE;
    // The MPEG clock until the format says otherwise.
    av_set_pts_info(st, 33, 1, 90000);
    s->streams[s->nb_streams++] = st;
    return st;
}

void av_set_pts_info(AVStream *s, int pts_wrap_bits, int pts_num, int pts_den) {
    if (!s || pts_num <= 0 || pts_den <= 0) return;
    const int divisor = GreatestCommonDivisor(pts_num, pts_den);
    s->time_base = AVRational{pts_num / divisor, pts_den / divisor};
    s->pts_wrap_bits = pts_wrap_bits;
}

AVFormatContext *av_alloc_format_context(void) {
    AVFormatContext *s = static_cast<AVFormatContext *>(calloc(1, sizeof(AVFormatContext)));
    if (s) {
        s->start_time = AV_NOPTS_VALUE;
        s->duration = AV_NOPTS_VALUE;
        s->cut_short_at = AV_NOPTS_VALUE;
    }
    return s;
}

void av_free_format_context(AVFormatContext *s) {
    if (!s) return;
    for (unsigned i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i) {
        AVStream *st = s->streams[i];
        if (!st) continue;
        if (st->codec) free(st->codec->priv_data);
        free(st->codec);
        free(st->priv_data);
        free(st);
    }
    free(s->priv_data);
    free(s);
}

}  // extern "C"
