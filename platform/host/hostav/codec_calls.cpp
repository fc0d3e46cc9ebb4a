// Opening, closing and calling the registered codecs.
#include "hostav/host_framework.h"

#include <stdlib.h>

extern "C" {

// Binds a codec to a context. A context that already has a codec is refused, since opening it
// again would lose the private data it holds.
int avcodec_open(AVCodecContext *avctx, AVCodec *codec) {
    if (!avctx || !codec || avctx->codec) return -1;
    void *priv = nullptr;
    if (codec->priv_data_size > 0) {
        priv = calloc(1, static_cast<size_t>(codec->priv_data_size));
        if (!priv) return -1;
    }
    // The context is filled in before init runs, because the callback gets nothing but the context
    // and finds its zeroed private data there.
    avctx->priv_data = priv;
    avctx->codec = codec;
    avctx->codec_type = codec->type;
    avctx->codec_id = codec->id;
    avctx->frame_number = 0;
    const int result = codec->init ? codec->init(avctx) : 0;
    // A failed init leaves the context open to another try. The close callback is not called here,
    // so whatever init acquired before failing is its own to release.
    if (result < 0) {
        free(avctx->priv_data);
        avctx->priv_data = nullptr;
        avctx->codec = nullptr;
    }
    return result;
}

int avcodec_close(AVCodecContext *avctx) {
    if (!avctx || !avctx->codec) return -1;
    // The callback runs before the free, while the private data still exists.
    if (avctx->codec->close) avctx->codec->close(avctx);
    free(avctx->priv_data);
    avctx->priv_data = nullptr;
    // With the codec cleared, a second close returns -1 and the context can be opened again.
    avctx->codec = nullptr;
    return 0;
}

int avcodec_encode_video(AVCodecContext *avctx, uint8_t *buf, int buf_size,
                         const AVFrame *pict) {
    if (!avctx || !avctx->codec || !avctx->codec->encode) return -1;
    // The old encode callback takes the picture as untyped, non-const data.
    const int result = avctx->codec->encode(avctx, buf, buf_size, const_cast<AVFrame *>(pict));
    // A result of 0 counts as a frame too; only negative results leave the number alone.
    if (result >= 0) avctx->frame_number++;
    return result;
}

int avcodec_decode_video(AVCodecContext *avctx, AVFrame *picture,
                         int *got_picture, uint8_t *buf, int buf_size) {
    // Cleared before the checks, so a rejected call also reports no picture.
    if (got_picture) *got_picture = 0;
    if (!avctx || !avctx->codec || !avctx->codec->decode || !got_picture) return -1;
    const int result = avctx->codec->decode(avctx, picture, got_picture, buf, buf_size);
    // Counts finished pictures, not calls: input that completes no picture leaves the number
    // unchanged.
    if (*got_picture) avctx->frame_number++;
    return result;
}

int avcodec_encode_audio(AVCodecContext *avctx, uint8_t *buf, int buf_size,
                         const int16_t *samples) {
    if (!avctx || !avctx->codec || !avctx->codec->encode) return -1;
    const int result =
        avctx->codec->encode(avctx, buf, buf_size, const_cast<int16_t *>(samples));
    if (result >= 0) avctx->frame_number++;
    return result;
}

int avcodec_decode_audio2(AVCodecContext *avctx, int16_t *samples,
                          int *frame_size_ptr, uint8_t *buf, int buf_size) {
    if (!frame_size_ptr) return -1;
    if (!avctx || !avctx->codec || !avctx->codec->decode) {
        *frame_size_ptr = 0;
        return -1;
    }
    // The caller's value in *frame_size_ptr reaches the codec as it stands; it is zeroed only when
    // no decoder can be called.
    const int result = avctx->codec->decode(avctx, samples, frame_size_ptr, buf, buf_size);
    if (*frame_size_ptr > 0) avctx->frame_number++;
    return result;
}

}  // extern "C"
