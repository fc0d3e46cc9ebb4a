// Where the system FFmpeg's decoder sites the chroma of a file's pictures.
#include "av_util.h"
#include "media_probe.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace sysav {

int ProbeChromaLocation(const std::string &path) {
    QuietLogs();
    AVFormatContext *fmt = nullptr;
    // The file opens only itself: no other protocol, no playlist's files.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return 0;
    int location = 0;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream *st = fmt->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
                (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            location = st->codecpar->chroma_location;
            break;
        }
    }
    avformat_close_input(&fmt);
    return location;
}

}  // namespace sysav
