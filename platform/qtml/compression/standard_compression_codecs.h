// The compressors that the Standard Compression component offers, by
// QuickTime compressor type, with the encoder behind each: libavcodec's, or
// for Sorenson Video 3 the stand-in's own.
// Shared with the media editing calls, which turn image descriptions back
// into what the muxer stores.
#pragma once

#include "quicktime/QuickTime.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

namespace qtml {

enum class EncoderKind {
    Libavcodec,  // the libavcodec encoder of `codec`
    Sorenson3,   // this library's own (libavcodec only decodes SVQ3)
};

struct Compressor {
    OSType type;
    AVCodecID codec;
    AVPixelFormat pixelFormat;  // what the encoder is given
    const char *name;           // the compressor's display name
    int bitsPerCodedSample;     // stored in the description (rawvideo needs it)
    bool (*sizeAllowed)(int width, int height);  // the sizes its encoder can code
    // What the file stores, when the encoder's pictures are rearranged for
    // it ('mjpb': JPEG repacked as format B); NONE: the encoder's codec.
    AVCodecID storedCodec = AV_CODEC_ID_NONE;
    EncoderKind encoder = EncoderKind::Libavcodec;
    // The image description extension that carries the decoder's
    // configuration, and whether the file keeps it as that whole atom (SVQ3's
    // 'SMI ', which its decoders look for by name) rather than as the codec's
    // own configuration bytes.
    OSType configurationAtom = QT_FOURCC('g', 'l', 'b', 'l');
    bool configurationIsAtom = false;
};

// The codec of the compressor's stored pictures.
inline AVCodecID StoredCodec(const Compressor &c) {
    return c.storedCodec != AV_CODEC_ID_NONE ? c.storedCodec : c.codec;
}

// Null for types without an encoder here (unknown types).
const Compressor *FindCompressor(OSType type);

}  // namespace qtml
