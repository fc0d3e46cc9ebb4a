#include "platform/host/system_ffmpeg/sound_frame_clock.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

namespace sysav {

void SoundFrameClock::Restart() {
    last_ = AV_NOPTS_VALUE;
    previous_pts_ = AV_NOPTS_VALUE;
    packet_waiting_ = false;
}

void SoundFrameClock::PacketSent(const AVPacket &pkt) {
    packet_waiting_ = true;
    packet_pts_ = pkt.pts;
    packet_duration_ = pkt.duration;
}

bool SoundFrameClock::FrameStart(const AVFrame &frame, AVRational time_base, int64_t *samples) {
    const bool from_packet = packet_waiting_;
    packet_waiting_ = false;
    int64_t pts = frame.pts;
    if (pts == AV_NOPTS_VALUE && from_packet) pts = packet_pts_;
    if (pts == AV_NOPTS_VALUE || frame.sample_rate <= 0 || frame.nb_samples < 0) return false;
    // A packet that comes later after the last than its own length starts
    // the count again; the frames a packet gives after its first do not.
    if (from_packet && packet_duration_ > 0 && previous_pts_ != AV_NOPTS_VALUE &&
        packet_pts_ != AV_NOPTS_VALUE && packet_pts_ - previous_pts_ > packet_duration_)
        last_ = AV_NOPTS_VALUE;
    if (from_packet) previous_pts_ = packet_pts_;
    const AVRational sample_clock{1, frame.sample_rate};
    *samples = av_rescale_delta(time_base, pts, sample_clock, frame.nb_samples, &last_, sample_clock);
    return true;
}

}  // namespace sysav
