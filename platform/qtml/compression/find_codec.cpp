// FindCodec: whether a decompressor for a codec type is installed. Types are
// those the services give pictures (stream_mapping.cpp): QuickTime's codes,
// the AVI codes of pictures QuickTime has no code for, this library's own
// 'FF' codes, and 'y420'.
#include "platform/qtml/qtml_internal.h"

#include "formatcodes/stand_in_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct ComponentRecord {
    OSType type;
};

namespace {

ComponentRecord g_decompressor{QT_FOURCC('i', 'm', 'd', 'c')};
ComponentRecord g_compressor{QT_FOURCC('i', 'm', 'c', 'o')};

AVCodecID CodecOfType(CodecType type) {
    if (type == kYUV420CodecType) return AV_CODEC_ID_RAWVIDEO;
    // libavformat keeps tags with the first character in the low byte.
    const unsigned tag = (type >> 24) | ((type >> 8) & 0xFF00) | ((type << 8) & 0xFF0000) | (type << 24);
    const AVCodecTag *const tables[] = {avformat_get_mov_video_tags(), avformat_get_riff_video_tags(),
                                        nullptr};
    const AVCodecID id = av_codec_get_id(tables, tag);
    if (id != AV_CODEC_ID_NONE) return id;
    if (stand_in_codes::IsCodecNumberCode(type)) {
        const AVCodecDescriptor *d =
            avcodec_descriptor_get(AVCodecID(stand_in_codes::CodecNumberOf(type)));
        if (d && d->type == AVMEDIA_TYPE_VIDEO) return d->id;
    }
    return AV_CODEC_ID_NONE;
}

}  // namespace

extern "C" {

OSErr FindCodec(CodecType cType, CodecComponent, CompressorComponent *compressor,
                DecompressorComponent *decompressor) {
    if (compressor) *compressor = nullptr;
    if (decompressor) *decompressor = nullptr;
    const AVCodecID id = CodecOfType(cType);
    const bool decodes = id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
    const bool encodes = id != AV_CODEC_ID_NONE && avcodec_find_encoder(id) != nullptr;
    if (!decodes && !encodes) return noCodecErr;
    if (decompressor && decodes) *decompressor = &g_decompressor;
    if (compressor && encodes) *compressor = &g_compressor;
    if (decompressor && !compressor && !decodes) return noCodecErr;
    return noErr;
}

}  // extern "C"
