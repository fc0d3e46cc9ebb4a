#include "reader/packet_sound_clock.h"
#include "reader/time_rescale.h"

#include <algorithm>

namespace qtreader {

namespace {

using qttime::Rescale;
using qttime::Rounding;

// x / 2, rounded toward minus infinity.
int64_t HalfDown(int64_t x) { return Rescale(x, 1, 2, Rounding::TowardMinusInfinity); }

}  // namespace

void PacketSoundClock::Restart() {
    counting_ = false;
    hasPrevious_ = false;
}

int64_t PacketSoundClock::Frames(int64_t time) const {
    return Rescale(time, rate_, scale_, Rounding::Nearest);
}

int64_t PacketSoundClock::PacketStart(int64_t time, int64_t frames, int64_t skipped) {
    // The packet's length as its demuxer counts it: all its frames, rounded
    // down to the clock.
    const int64_t length = Rescale(frames + skipped, scale_, rate_, Rounding::TowardMinusInfinity);
    if (hasPrevious_ && length > 0 && time - previousTime_ > length) counting_ = false;
    hasPrevious_ = true;
    previousTime_ = time;
    // Frames left out at the start move the packet's time on.
    if (skipped > 0) time += Rescale(skipped, scale_, rate_, Rounding::Nearest);
    if (!Coarse() || !counting_ || frames <= 0) {
        const int64_t start = Frames(time);
        counting_ = true;
        end_ = start + frames;
        return start;
    }
    // The frames that lie within half a unit of the packet's time, and the
    // same again on either side: the sound so far may run on only there.
    const int64_t low = HalfDown(Rescale(2 * time - 1, rate_, scale_, Rounding::TowardMinusInfinity));
    const int64_t high = HalfDown(Rescale(2 * time + 1, rate_, scale_, Rounding::TowardPlusInfinity) + 1);
    int64_t start;
    if (end_ < 2 * low - high || end_ > 2 * high - low)
        start = Frames(time);
    else
        start = std::clamp(end_, low, high);
    end_ = start + frames;
    return start;
}

int64_t PacketSoundClock::FollowOn(int64_t frames) {
    const int64_t start = counting_ ? end_ : 0;
    counting_ = true;
    end_ = start + frames;
    return start;
}

}  // namespace qtreader
