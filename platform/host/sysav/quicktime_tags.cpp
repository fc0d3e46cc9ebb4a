#include "quicktime_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace sysav {

std::string QuickTimeCodecName(uint32_t tag, bool video) {
    if (tag == 0) return {};
    const AVCodecTag *const tables[] = {
        video ? avformat_get_mov_video_tags() : avformat_get_mov_audio_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, tag);
    if (id == AV_CODEC_ID_NONE) return {};
    return avcodec_get_name(id);
}

std::string CodecTagText(uint32_t tag) {
    char text[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(text, tag);
    return text;
}

}  // namespace sysav
