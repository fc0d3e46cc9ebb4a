#include "platform/host/mediahost/formats/muxer_common.h"

#include "platform/host/mediahost/formats/host_formats.h"

namespace mediahost {
namespace {
std::string g_muxerError;
}

void SetHostMuxerError(const std::string &text) { g_muxerError = text; }
const std::string &HostMuxerError() { return g_muxerError; }

int FirstStreamOfType(const AVFormatContext *ctx, CodecType type) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codec->codec_type == type) return static_cast<int>(i);
    return -1;
}

}  // namespace mediahost
