#include "platform/host/mediahost/pipeline/side_probes.h"

#include <cstdlib>
#include <cstring>

namespace mediahost {
namespace {

bool ValidClock(sysav::Rational clock) { return clock.num > 0 && clock.den > 0; }

// Whether one tick of `coarse` is a whole number of ticks of `fine`, and
// more than one.
bool CoarserClock(sysav::Rational coarse, sysav::Rational fine) {
    const __int128 a = __int128(coarse.num) * fine.den;
    const __int128 b = __int128(fine.num) * coarse.den;
    return a > b && a % b == 0;
}

}  // namespace

bool SideProbesOn() {
    static const bool on = [] {
        const char *setting = getenv("MEDIAHOST_SIDE_PROBES");
        return !(setting && strcmp(setting, "off") == 0);
    }();
    return on;
}

sysav::FirstPicture FirstPictureFacts(const std::string &path, int position) {
    return SideProbesOn() ? sysav::ProbeFirstPicture(path, position) : sysav::FirstPicture{};
}

bool StartsAtTheStreamsUsed(const std::string &path) {
    return SideProbesOn() && sysav::StartsAtTheStreamsUsed(path);
}

sysav::SeekClocks SeekClocksOfFile(const sysav::SeekClocks &told, const std::string &path) {
    if (!SideProbesOn()) return told;
    const sysav::SeekClocks file = sysav::ProbeSeekClocks(path);
    sysav::SeekClocks clocks = told;
    clocks.start_us = file.start_us;
    for (auto [mine, theirs] : {std::pair{&clocks.video, file.video}, {&clocks.audio, file.audio}})
        if (ValidClock(theirs) && (!ValidClock(*mine) || CoarserClock(theirs, *mine))) *mine = theirs;
    return clocks;
}

bool CodecFrameRate(const std::string &path, int position, sysav::Rational *rate) {
    return SideProbesOn() && sysav::ProbeVideoRate(path, position, rate);
}

bool WrittenFileOpens(const std::string &path) {
    return !SideProbesOn() || sysav::OpensAsMedia(path);
}

}  // namespace mediahost
