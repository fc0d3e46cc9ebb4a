// The four pass-through codec records.
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/plugin_records.h"
#include "qt_plugin/raw_codecs.h"

namespace {

// Every field not given here is 0 or null; `next` is the host's.
AVCodec MakeCodec(const char *name, CodecType type, int id, int privDataSize,
                  int (*encode)(AVCodecContext *, uint8_t *, int, void *),
                  int (*decode)(AVCodecContext *, void *, int *, uint8_t *, int)) {
    AVCodec codec{};
    codec.name = name;
    codec.type = type;
    codec.id = id;
    codec.priv_data_size = privDataSize;
    codec.init = NopCallback<int (*)(AVCodecContext *)>();
    codec.encode = encode;
    codec.close = NopCallback<int (*)(AVCodecContext *)>();
    codec.decode = decode;
    return codec;
}

}  // namespace

// The private-data sizes are what the host allocates per codec context; the
// callbacks never touch that memory.
AVCodec mpeg4_qt_encoder =
    MakeCodec("mpeg4_qt", CODEC_TYPE_VIDEO, CODEC_ID_MPEG4_QT, 36, mpeg4_qt_encode, nullptr);
AVCodec mpeg4_qt_decoder =
    MakeCodec("mpeg4_qt", CODEC_TYPE_VIDEO, CODEC_ID_MPEG4_QT, 32, nullptr, mpeg4_qt_decode);
AVCodec mpeg4aac_qt_encoder = MakeCodec("mpeg4aac_qt", CODEC_TYPE_AUDIO, CODEC_ID_MPEG4AAC_QT,
                                        0, mpeg4aac_qt_encode, nullptr);
AVCodec mpeg4aac_qt_decoder = MakeCodec("mpeg4aac_qt", CODEC_TYPE_AUDIO, CODEC_ID_MPEG4AAC_QT,
                                        1, nullptr, mpeg4aac_qt_decode);
