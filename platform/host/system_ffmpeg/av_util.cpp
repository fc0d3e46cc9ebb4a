#include "platform/host/system_ffmpeg/av_util.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace sysav {

std::string ErrorText(int av_error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(av_error, text, sizeof text);
    return text;
}

void QuietLogs() { av_log_set_level(AV_LOG_FATAL); }

}  // namespace sysav
