#include "platform/host/mediahost/formats/host_codecs.h"

#include "hostav/host_framework.h"
#include "picture/I420Picture.h"

#include <cstring>

namespace mediahost {
namespace {

// Copies `rows` rows of `width` bytes from a plane with any line size.
void CopyPlane(uint8_t *dst, const uint8_t *src, int linesize, int width, int rows) {
    for (int r = 0; r < rows; ++r) memcpy(dst + static_cast<size_t>(r) * width,
                                          src + static_cast<size_t>(r) * linesize, width);
}

int RawVideoEncode(AVCodecContext *ctx, uint8_t *buf, int buf_size, void *data) {
    const auto *picture = static_cast<const AVFrame *>(data);
    const I420Picture l = I420PictureOf(ctx->width, ctx->height);
    if (!picture || l.total() == 0 || buf_size < static_cast<int>(l.total())) return -1;
    CopyPlane(buf, picture->data[0], picture->linesize[0], ctx->width, ctx->height);
    CopyPlane(buf + l.luma, picture->data[1], picture->linesize[1], l.chromaWidth,
              l.chromaHeight);
    CopyPlane(buf + l.luma + l.chroma, picture->data[2], picture->linesize[2], l.chromaWidth,
              l.chromaHeight);
    return static_cast<int>(l.total());
}

int RawVideoDecode(AVCodecContext *ctx, void *outdata, int *got_picture, uint8_t *buf,
                   int buf_size) {
    *got_picture = 0;
    if (buf_size <= 0) return 0;
    const I420Picture l = I420PictureOf(ctx->width, ctx->height);
    if (l.total() == 0 || buf_size < static_cast<int>(l.total())) return -1;
    auto *picture = static_cast<AVFrame *>(outdata);
    picture->data[0] = buf;
    picture->data[1] = buf + l.luma;
    picture->data[2] = buf + l.luma + l.chroma;
    picture->data[3] = nullptr;
    picture->linesize[0] = ctx->width;
    picture->linesize[1] = picture->linesize[2] = l.chromaWidth;
    picture->linesize[3] = 0;
    picture->key_frame = 1;
    *got_picture = 1;
    return buf_size;
}

int PcmEncode(AVCodecContext *ctx, uint8_t *buf, int buf_size, void *data) {
    const int bytes = ctx->frame_size * ctx->channels * 2;
    if (!data || bytes < 0 || bytes > buf_size) return -1;
    memcpy(buf, data, static_cast<size_t>(bytes));
    return bytes;
}

int PcmDecode(AVCodecContext *, void *outdata, int *outdata_size, uint8_t *buf, int buf_size) {
    // Whole samples only, and never more than the output buffer holds.
    int bytes = buf_size > 0 ? buf_size : 0;
    if (bytes > *outdata_size) bytes = *outdata_size;
    bytes &= ~1;
    if (bytes > 0) memcpy(outdata, buf, static_cast<size_t>(bytes));
    *outdata_size = bytes;
    return buf_size > 0 ? buf_size : 0;
}

AVCodec MakeCodec(const char *name, CodecType type, int id, bool encoder) {
    AVCodec c{};
    c.name = name;
    c.type = type;
    c.id = id;
    if (type == CODEC_TYPE_VIDEO) {
        if (encoder) c.encode = RawVideoEncode; else c.decode = RawVideoDecode;
    } else {
        if (encoder) c.encode = PcmEncode; else c.decode = PcmDecode;
    }
    return c;
}

AVCodec g_rawvideoEncoder = MakeCodec("rawvideo", CODEC_TYPE_VIDEO, CODEC_ID_RAWVIDEO, true);
AVCodec g_rawvideoDecoder = MakeCodec("rawvideo", CODEC_TYPE_VIDEO, CODEC_ID_RAWVIDEO, false);
AVCodec g_pcmEncoder = MakeCodec("pcm_s16le", CODEC_TYPE_AUDIO, CODEC_ID_PCM_S16LE, true);
AVCodec g_pcmDecoder = MakeCodec("pcm_s16le", CODEC_TYPE_AUDIO, CODEC_ID_PCM_S16LE, false);

}  // namespace

void RegisterHostCodecs() {
    register_avcodec(&g_rawvideoEncoder);
    register_avcodec(&g_rawvideoDecoder);
    register_avcodec(&g_pcmEncoder);
    register_avcodec(&g_pcmDecoder);
}

AVCodec *HostRawVideoCodec(bool encoder) { return encoder ? &g_rawvideoEncoder : &g_rawvideoDecoder; }
AVCodec *HostPcmCodec(bool encoder) { return encoder ? &g_pcmEncoder : &g_pcmDecoder; }

}  // namespace mediahost
