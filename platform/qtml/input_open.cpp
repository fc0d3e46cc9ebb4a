#include "platform/qtml/input_open.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace qtml {

AVFormatContext *OpenInputFile(const std::string &path) {
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

void CloseInputFile(AVFormatContext *ctx) { avformat_close_input(&ctx); }

}  // namespace qtml
