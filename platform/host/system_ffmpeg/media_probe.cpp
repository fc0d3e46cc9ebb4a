// Quick looks at a file with the system FFmpeg, without decoding it.
#include "platform/host/system_ffmpeg/av_util.h"
#include "platform/host/system_ffmpeg/media_probe.h"
#include "platform/host/system_ffmpeg/media_reader.h"
#include "platform/input_mending/single_file_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace sysav {

bool ProbeVideoRate(const std::string &path, int position, Rational *rate) {
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return false;
    bool found = false;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        int seen = 0;  // streams that are tracks: cover art is none
        for (unsigned i = 0; i < fmt->nb_streams && !found; ++i) {
            const AVStream *st = fmt->streams[i];
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
            ++seen;
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (position > 0 && seen != position) continue;
            // ffmpeg repeats and drops pictures to the rate libavformat
            // guesses: the base rate, unless it is a clock's and the
            // average a plausible rate.
            const AVRational r = av_guess_frame_rate(fmt, const_cast<AVStream *>(st), nullptr);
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
    const bool rebased = (fmt->iformat->flags & AVFMT_TS_DISCONT) != 0;
    avformat_close_input(&fmt);
    return rebased;
}

SeekClocks ProbeSeekClocks(const std::string &path) {
    QuietLogs();
    SeekClocks clocks;
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return clocks;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        if (fmt->start_time != AV_NOPTS_VALUE) clocks.start_us = fmt->start_time;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream *st = fmt->streams[i];
            const AVMediaType type = st->codecpar->codec_type;
            Rational *clock = type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)
                                  ? &clocks.video
                                  : type == AVMEDIA_TYPE_AUDIO ? &clocks.audio : nullptr;
            if (clock && clock->num == 0 && st->time_base.num > 0 && st->time_base.den > 0)
                *clock = {st->time_base.num, st->time_base.den};
        }
    }
    avformat_close_input(&fmt);
    return clocks;
}

int64_t OnClockTicks(int64_t time_us, Rational clock) {
    if (clock.num <= 0 || clock.den <= 0) return time_us;
    const AVRational tb = {clock.num, clock.den};
    return av_rescale_q(av_rescale_q(time_us, AV_TIME_BASE_Q, tb), tb, AV_TIME_BASE_Q);
}

bool OpensAsMedia(const std::string &path) {
    QuietLogs();
    AVFormatContext *fmt = nullptr;
    if (avinput::OpenSingleFile(&fmt, path) < 0) return false;
    const bool ok = avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams > 0;
    avformat_close_input(&fmt);
    return ok;
}

}  // namespace sysav
