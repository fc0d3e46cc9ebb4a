// Output format "y4m": the pictures of the first video stream as YUV4MPEG2,
// with the header ffmpeg's yuv4mpegpipe writes for yuv420p. Other streams are
// dropped.
#include "platform/host/mediahost/formats/byte_io.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "picture/I420Picture.h"
#include "platform/host/mediahost/formats/muxer_common.h"

#include <cstdio>
#include <cstring>

namespace mediahost {
namespace {

struct Y4mState {
    int video_stream;
    char interlacing;           // the header's I field; 0 is 'p'
    char range;                 // the header's XCOLORRANGE: 'l', 'f' or 0 for none
};

struct Y4mAspect {
    int num, den;
};

// The pixel aspect in lowest terms; 0:0 says it is not known.
Y4mAspect AspectOf(AVRational sar) {
    if (sar.num <= 0 || sar.den <= 0) return {0, 0};
    int a = sar.num, b = sar.den;
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return {sar.num / a, sar.den / a};
}

// The chroma siting fields ffmpeg writes for 4:2:0: MPEG-2's (left) and DV's
// (top left) by name, JPEG's (centred) for every other siting.
const char *ChromaTag(ChromaLocation location) {
    switch (location) {
    case CHROMA_LOC_LEFT: return "C420mpeg2 XYSCSS=420MPEG2";
    case CHROMA_LOC_TOPLEFT: return "C420paldv XYSCSS=420PALDV";
    default: return "C420jpeg XYSCSS=420JPEG";
    }
}

int Y4mWriteHeader(AVFormatContext *ctx) {
    auto *state = static_cast<Y4mState *>(ctx->priv_data);
    state->video_stream = FirstStreamOfType(ctx, CODEC_TYPE_VIDEO);
    if (state->video_stream < 0) {
        SetHostMuxerError("y4m holds pictures only, and there are none");
        return -1;
    }
    const AVCodecContext *c = ctx->streams[state->video_stream]->codec;
    if (c->width <= 0 || c->height <= 0 || c->time_base.num <= 0 || c->time_base.den <= 0) {
        SetHostMuxerError("y4m needs a picture size and a frame rate");
        return -1;
    }
    char header[200];
    // The codec context's time base is the frame rate.
    const Y4mAspect aspect = AspectOf(c->sample_aspect_ratio);
    const char interlacing = state->interlacing ? state->interlacing : 'p';
    const char *range = state->range == 'l'   ? " XCOLORRANGE=LIMITED"
                        : state->range == 'f' ? " XCOLORRANGE=FULL"
                                              : "";
    snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:%d I%c A%d:%d %s%s\n", c->width,
             c->height, c->time_base.num, c->time_base.den, interlacing, aspect.num, aspect.den,
             ChromaTag(c->chroma_sample_location), range);
    ByteIOWrite(&ctx->pb, header, strlen(header));
    return ByteIOOk(&ctx->pb) ? 0 : -1;
}

int Y4mWritePacket(AVFormatContext *ctx, AVPacket *pkt) {
    auto *state = static_cast<Y4mState *>(ctx->priv_data);
    if (pkt->stream_index != state->video_stream) return 0;
    const AVCodecContext *c = ctx->streams[state->video_stream]->codec;
    const I420Picture l = I420PictureOf(c->width, c->height);
    if (pkt->size < static_cast<int>(l.total())) {
        SetHostMuxerError("a picture packet is shorter than a picture");
        return -1;
    }
    // The host's layout is YUV4MPEG2's, odd sizes included.
    ByteIOWrite(&ctx->pb, "FRAME\n", 6);
    ByteIOWrite(&ctx->pb, pkt->data, static_cast<size_t>(l.total()));
    return ByteIOOk(&ctx->pb) ? 0 : -1;
}

int Y4mWriteTrailer(AVFormatContext *ctx) {
    return ByteIOFlush(&ctx->pb) ? 0 : -1;
}

AVOutputFormat MakeY4m() {
    AVOutputFormat f{};
    f.name = "y4m";
    f.long_name = "YUV4MPEG2 pictures";
    f.extensions = "y4m";
    f.priv_data_size = sizeof(Y4mState);
    f.video_codec = CODEC_ID_RAWVIDEO;
    f.audio_codec = CODEC_ID_NONE;
    f.write_header = Y4mWriteHeader;
    f.write_packet = Y4mWritePacket;
    f.write_trailer = Y4mWriteTrailer;
    return f;
}

AVOutputFormat g_y4m = MakeY4m();

}  // namespace

AVOutputFormat *Y4mOutputFormat() { return &g_y4m; }

void SetY4mInterlacing(AVFormatContext *ctx, char order) {
    if (ctx->oformat != &g_y4m || !ctx->priv_data) return;
    if (order == 'p' || order == 't' || order == 'b')
        static_cast<Y4mState *>(ctx->priv_data)->interlacing = order;
}

void SetY4mColorRange(AVFormatContext *ctx, char range) {
    if (ctx->oformat != &g_y4m || !ctx->priv_data) return;
    if (range == 0 || range == 'l' || range == 'f')
        static_cast<Y4mState *>(ctx->priv_data)->range = range;
}

}  // namespace mediahost
