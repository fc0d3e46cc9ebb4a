// Times decoded sound the way ffmpeg's command line does, so that -ss and -t
// land on its samples: each frame at its packet's time, turned into samples
// by av_rescale_delta. Where the stream's clock is coarser than the samples
// (Matroska's millisecond), a frame follows on from the sound before it as
// long as that stays within its packet time's rounding, and is put back on
// its packet's time when it strays further or when the packet follows a gap
// longer than its own duration. So the times jump by a few samples now and
// then, as ffmpeg's do.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

struct AVFrame;
struct AVPacket;

namespace sysav {

class SoundFrameClock {
public:
    // Forgets the sound so far: the next frame is put on its own time.
    void Restart();
    // The packet just handed to the decoder; the next frame is its sound.
    void PacketSent(const AVPacket &pkt);
    // Where `frame` begins, in samples at its own rate, on the stream's time
    // line (`time_base`); false when neither it nor its packet has a time.
    bool FrameStart(const AVFrame &frame, AVRational time_base, int64_t *samples);

private:
    int64_t last_ = AV_NOPTS_VALUE;          // where the sound so far ends, samples
    int64_t previous_pts_ = AV_NOPTS_VALUE;  // of the last packet whose sound came
    bool packet_waiting_ = false;       // a packet was sent whose sound has not come
    int64_t packet_pts_ = 0, packet_duration_ = 0;
};

}  // namespace sysav
