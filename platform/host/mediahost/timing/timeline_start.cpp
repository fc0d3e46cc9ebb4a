#include "platform/host/mediahost/timing/timeline_start.h"

#include <algorithm>

namespace mediahost {

int64_t StretchStarts::SeekUs() const {
    return std::max<int64_t>(std::min({span_us, video_us, audio_us}), 0);
}

sysav::SeekClocks ClocksOfRecords(const AVFormatContext &ctx) {
    sysav::SeekClocks clocks;
    if (ctx.start_time != AV_NOPTS_VALUE) clocks.start_us = ctx.start_time;
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        const AVStream *st = ctx.streams[i];
        const CodecType type = st->codec->codec_type;
        sysav::Rational *clock =
            type == CODEC_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) ? &clocks.video
            : type == CODEC_TYPE_AUDIO                                                   ? &clocks.audio
                                                                                         : nullptr;
        // The first stream of each kind, as the file's own clocks are taken.
        if (clock && clock->num == 0 && st->file_time_base.num > 0 && st->file_time_base.den > 0)
            *clock = {st->file_time_base.num, st->file_time_base.den};
    }
    return clocks;
}

StretchStarts StartsOnClocks(int64_t asked_us, const sysav::SeekClocks &clocks,
                             bool module_reader) {
    if (asked_us <= 0) return {asked_us, asked_us, asked_us};
    // The reader's times count from the input's start, but the module's
    // from the file's time 0 when the input starts before it.
    const int64_t origin = module_reader && clocks.start_us < 0 ? 0 : clocks.start_us;
    const int64_t asked = asked_us + clocks.start_us;  // the file's own time
    StretchStarts starts;
    starts.video_us = sysav::OnClockTicks(asked, clocks.video) - origin;
    starts.audio_us = sysav::OnClockTicks(asked, clocks.audio) - origin;
    starts.span_us = std::max<int64_t>(asked - origin, 0);
    return starts;
}

void StartTimeLine(InputSession &input, bool at_streams_used, int64_t span_start_us) {
    if (at_streams_used)
        input.StartTimesAfter(std::max<int64_t>(input.UsedStreamsLeadUs() - span_start_us, 0));
}

}  // namespace mediahost
