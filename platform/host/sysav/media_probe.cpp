// Quick looks at a file with the system FFmpeg, without decoding it.
#include "av_util.h"
#include "media_reader.h"
#include "platform/avinput/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace sysav {

// Streams are tried in file order until one gives a usable rate; `*rate` is written only then, so
// on false it keeps the caller's value.
bool ProbeVideoRate(const std::string &path, int position, Rational *rate) {
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return false;
    bool found = false;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        int seen = 0;  // streams that are tracks: cover art is none
        for (unsigned i = 0; i < fmt->nb_streams && !found; ++i) {
            const AVStream *st = fmt->streams[i];
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
            // Sound and other streams count too: with cover art, sound, video in that order, the
            // video is at position 2.
            ++seen;
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (position > 0 && seen != position) continue;
            // ffmpeg repeats and drops pictures to the rate libavformat
            // guesses: the base rate, unless it is a clock's and the
            // average a plausible rate.
            const AVRational r = av_guess_frame_rate(fmt, const_cast<AVStream *>(st), nullptr);
            // An unknown rate comes back as 0/1. With `position` 0 the search then goes on to the
            // next video stream.
            if (r.num > 0 && r.den > 0) {
                *rate = {r.num, r.den};
                found = true;
            }
        }
    }
    avformat_close_input(&fmt);
    return found;
}

bool StartsAtTheStreamsUsed(const std::string &path) {
    QuietLogs();
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return false;
    // The flag belongs to the format, not to the streams, so opening is enough and no packets need
    // be read for stream info.
    const bool rebased = (fmt->iformat->flags & AVFMT_TS_DISCONT) != 0;
    avformat_close_input(&fmt);
    return rebased;
}

int64_t StartBeforeZeroUs(const std::string &path) {
    QuietLogs();
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return 0;
    int64_t start = 0;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->start_time != AV_NOPTS_VALUE &&
        fmt->start_time < 0)
        start = fmt->start_time;
    avformat_close_input(&fmt);
    return start;
}

bool OpensAsMedia(const std::string &path) {
    QuietLogs();
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return false;
    // Streams are counted after the packets are looked at, since some formats show none at
    // opening.
    const bool ok = avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams > 0;
    avformat_close_input(&fmt);
    return ok;
}

}  // namespace sysav
