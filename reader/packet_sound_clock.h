// Times each packet's sound on a media clock coarser than the sound's frames
// (Matroska counts milliseconds) as the host's own reader and ffmpeg time it,
// so that a stretch cut from the sound starts and ends on their samples.
//
// A packet's sound starts where the sound before it ends, as long as that
// lies within half a clock unit of the packet's own time (taken to the
// nearest frame), and at its own time when it lies further off, when
// nothing came before, or when the packet comes later after the one before
// than its own length (its frames, rounded down to the clock). So the times
// jump by a few frames now and then.
#pragma once

#include <stdint.h>

namespace qtreader {

class PacketSoundClock {
public:
    // Media time units per second, sound frames per second.
    PacketSoundClock(int32_t timeScale, uint32_t rate) : scale_(timeScale), rate_(rate) {}

    // Whether the media's clock is coarser than the sound's frames: only
    // then does a packet's own time need this.
    bool Coarse() const { return scale_ > 0 && uint32_t(scale_) < rate_; }

    // The next packet starts the count again.
    void Restart();

    // Where the sound of the packet at media time `time` begins, in frames
    // on the media's time line: `frames` of it, after `skipped` frames its
    // decoder left out at the start of the stream (its time moves on by
    // them, rounded to the clock).
    int64_t PacketStart(int64_t time, int64_t frames, int64_t skipped = 0);

    // Where more of the same packet's sound begins (`frames` of it): after
    // the sound before.
    int64_t FollowOn(int64_t frames);

private:
    int64_t Frames(int64_t time) const;  // the nearest frame to a media time

    int32_t scale_;
    uint32_t rate_;
    bool counting_ = false;  // `end_` holds where the sound so far ends
    int64_t end_ = 0;
    bool hasPrevious_ = false;
    int64_t previousTime_ = 0;  // of the last packet
};

}  // namespace qtreader
