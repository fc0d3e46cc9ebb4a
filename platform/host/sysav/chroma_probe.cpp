// Where the system FFmpeg's decoder sites the chroma of a file's pictures.
#include "media_probe.h"
#include "platform/avinput/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace sysav {

// It may run beside the module's reader: the logs were quieted once at the
// host's start, not here, where it would race with the reader's libraries.
int ProbeChromaLocation(const std::string &path) {
    AVFormatContext *fmt = nullptr;
    // The file opens only itself: no other protocol, no playlist's files.
    if (avinput::OpenSingleFile(&fmt, path) < 0) return 0;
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
