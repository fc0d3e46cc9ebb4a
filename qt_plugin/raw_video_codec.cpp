// "mpeg4_qt": raw I420 pictures in and out of packets.
#include "qt_plugin/raw_codecs.h"
#include "picture/I420Picture.h"

#include <climits>
#include <cstddef>
#include <cstring>

DecodedPicture g_decodedPicture;

static_assert(offsetof(AVFrame, data) == offsetof(DecodedPicture, data) &&
                  offsetof(AVFrame, linesize) == offsetof(DecodedPicture, linesize),
              "the decoded picture must match the head of AVFrame");

int64_t qt_raw_picture_size(const AVCodecContext *avctx) {
    if (!avctx || avctx->width < 0 || avctx->height < 0) return -1;
    const int64_t size = I420PictureOf(avctx->width, avctx->height).total();
    return size > INT_MAX ? -1 : size;
}

int mpeg4_qt_encode(AVCodecContext *avctx, uint8_t *buf, int buf_size, void *data) {
    const int64_t pictureSize = qt_raw_picture_size(avctx);
    if (pictureSize < 0) return -1;
    if (pictureSize == 0) return 0;
    // A short buffer would be overrun: refuse the picture rather than hand
    // the host a packet whose bytes were never written.
    const AVFrame *picture = static_cast<const AVFrame *>(data);
    if (!buf || buf_size < pictureSize || !picture) return -1;
    const I420Picture planes = I420PictureOf(avctx->width, avctx->height);
    if (!picture->data[0] ||
        (planes.chroma > 0 && (!picture->data[1] || !picture->data[2])))
        return -1;

    // Line sizes are not consulted: the host hands over planes in its own
    // packed layout.
    memcpy(buf, picture->data[0], size_t(planes.luma));
    if (planes.chroma > 0) {
        memcpy(buf + planes.uOffset(), picture->data[1], size_t(planes.chroma));
        memcpy(buf + planes.vOffset(), picture->data[2], size_t(planes.chroma));
    }
    return int(pictureSize);
}

int mpeg4_qt_decode(AVCodecContext *avctx, void *outdata, int *outdata_size,
                    uint8_t *buf, int buf_size) {
    // For video the host's size pointer is its got-picture flag.
    int *gotPicture = outdata_size;
    if (!gotPicture) return -1;
    *gotPicture = 0;
    if (buf_size <= 0) return 0;

    const int64_t pictureSize = qt_raw_picture_size(avctx);
    // Planes pointed past the packet's end would let the host read beyond it.
    if (pictureSize < 0 || !buf || buf_size < pictureSize || !outdata) return -1;

    const I420Picture planes = I420PictureOf(avctx->width, avctx->height);
    g_decodedPicture.data[0] = buf;
    g_decodedPicture.data[1] = buf + planes.uOffset();
    g_decodedPicture.data[2] = buf + planes.vOffset();
    g_decodedPicture.data[3] = nullptr;
    g_decodedPicture.linesize[0] = avctx->width;
    g_decodedPicture.linesize[1] = planes.chromaWidth;
    g_decodedPicture.linesize[2] = planes.chromaWidth;
    g_decodedPicture.linesize[3] = 0;

    AVFrame *picture = static_cast<AVFrame *>(outdata);
    memcpy(picture->data, g_decodedPicture.data, sizeof picture->data);
    memcpy(picture->linesize, g_decodedPicture.linesize, sizeof picture->linesize);
    *gotPicture = 1;
    return buf_size;
}
