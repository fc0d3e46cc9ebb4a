#include "platform/qtml/movies/input_open.h"

#include "platform/input_mending/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace qtml {

AVFormatContext *OpenInputFile(const std::string &path) {
    AVFormatContext *ctx = nullptr;
    if (avinput::OpenSingleFile(&ctx, path) < 0) return nullptr;
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

void CloseInputFile(AVFormatContext *ctx) { avformat_close_input(&ctx); }

}  // namespace qtml
