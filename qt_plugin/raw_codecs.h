// The pass-through codecs "mpeg4_qt" and "mpeg4aac_qt": they move raw I420
// pictures and interleaved 16-bit samples between the host's frames and
// packets, because the module's formats already deliver and take raw data.
#pragma once

#include "hostav/host_framework.h"

// Four plane pointers followed by four line sizes: the first eight fields of
// the host's AVFrame, so the decoder can copy it out field for field.
struct DecodedPicture {
    uint8_t *data[4];
    int linesize[4];
};

// The one picture record the video decoder fills: shared by every decoder
// context in the process, overwritten by each non-empty decode.
extern DecodedPicture g_decodedPicture;

// Bytes of a raw I420 picture of the context's size (Y, then U, then V with
// integer plane sizes), or -1 when the size is negative or too large.
int64_t qt_raw_picture_size(const AVCodecContext *avctx);

// Video: the encoder copies the three planes into buf and returns the
// picture size; it refuses (-1, nothing written) a buffer smaller than that.
// The decoder points the picture's planes into the packet without copying;
// an empty packet gives no picture and 0, a packet shorter than a picture is
// refused (no picture, -1).
int mpeg4_qt_encode(AVCodecContext *avctx, uint8_t *buf, int buf_size, void *data);
int mpeg4_qt_decode(AVCodecContext *avctx, void *outdata, int *outdata_size,
                    uint8_t *buf, int buf_size);

// Audio: the encoder copies frame_size x channels x 2 bytes and refuses a
// smaller buffer. The decoder copies the packet into the output buffer,
// whose size the host passes in *outdata_size; a packet larger than that is
// refused (nothing copied, *outdata_size 0, -1).
int mpeg4aac_qt_encode(AVCodecContext *avctx, uint8_t *buf, int buf_size, void *data);
int mpeg4aac_qt_decode(AVCodecContext *avctx, void *outdata, int *outdata_size,
                       uint8_t *buf, int buf_size);
