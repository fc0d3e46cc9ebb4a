/*
 * Keeps packet times running on across jumps by carrying one offset for the whole file. Mend needs
 * the packets in reading order, since it adds the offset found so far before it compares a decode
 * time with where that stream was to go on. Comparisons are in microseconds, changes in the
 * stream's own time base.
 */
#include "platform/input_mending/timestamp_jumps.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace avinput {
namespace {

constexpr int64_t kLargestStep = 10 * int64_t(AV_TIME_BASE);  // ffmpeg's dts_delta_threshold
constexpr int64_t kLargestStepBack = AV_TIME_BASE / 10;

}  // namespace

TimestampJumps::TimestampJumps(const AVFormatContext *ctx)
    : ctx_(ctx), active_(ctx->iformat && (ctx->iformat->flags & AVFMT_TS_DISCONT)),
      next_(ctx->nb_streams, AV_NOPTS_VALUE), last_(ctx->nb_streams, AV_NOPTS_VALUE) {}

void TimestampJumps::Mend(AVPacket *pkt) {
    if (!active_ || pkt->stream_index < 0 || unsigned(pkt->stream_index) >= ctx_->nb_streams) return;
    const AVStream *st = ctx_->streams[pkt->stream_index];
    const AVMediaType type = st->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) return;
    const auto shift = [&](int64_t us) {
        const int64_t ticks = av_rescale_q(us, AV_TIME_BASE_Q, st->time_base);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += ticks;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += ticks;
    };
    if (offset_ != 0) shift(offset_);
    // Without a decode time, a packet takes the known offset but neither reveals a jump nor moves
    // next_.
    if (pkt->dts == AV_NOPTS_VALUE) return;
    int64_t dts = av_rescale_q(pkt->dts, st->time_base, AV_TIME_BASE_Q);
    const size_t i = size_t(pkt->stream_index);
    if (next_[i] != AV_NOPTS_VALUE) {
        const int64_t delta = dts - next_[i];
        if (delta < -kLargestStep || delta > kLargestStep || dts + kLargestStepBack < last_[i]) {
            // With 5000000 expected and 65000000 read, delta is 60000000 and the packet lands on
            // 5000000. Only delta is shifted, as the earlier offset is already in.
            offset_ -= delta;
            shift(-delta);
            dts -= delta;
            mended_ = true;
        }
    }
    last_[i] = last_[i] == AV_NOPTS_VALUE ? dts : std::max(last_[i], dts);
    next_[i] = dts + std::max<int64_t>(av_rescale_q(pkt->duration, st->time_base, AV_TIME_BASE_Q), 0);
}

}  // namespace avinput
