// "mpeg4aac_qt": interleaved 16-bit samples in and out of packets.
#include "qt_plugin/raw_codecs.h"

#include <climits>
#include <cstring>

int mpeg4aac_qt_encode(AVCodecContext *avctx, uint8_t *buf, int buf_size, void *data) {
    if (!avctx || avctx->frame_size < 0 || avctx->channels < 0) return -1;
    const int64_t blockSize = int64_t(avctx->frame_size) * avctx->channels * 2;
    if (blockSize > INT_MAX) return -1;
    if (blockSize == 0) return 0;
    // Refuse a short buffer instead of writing past its end.
    if (!buf || !data || buf_size < blockSize) return -1;
    memcpy(buf, data, size_t(blockSize));
    return int(blockSize);
}

int mpeg4aac_qt_decode(AVCodecContext *, void *outdata, int *outdata_size,
                       uint8_t *buf, int buf_size) {
    if (!outdata_size) return -1;
    const int capacity = *outdata_size;
    *outdata_size = 0;
    if (buf_size <= 0) return 0;
    // The host's buffer holds `capacity` bytes; more would overrun it.
    if (!outdata || !buf || buf_size > capacity) return -1;
    memcpy(outdata, buf, size_t(buf_size));
    *outdata_size = buf_size;
    return buf_size;
}
