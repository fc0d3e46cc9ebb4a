// Sound timed by its packets (see PacketSoundClock): what the reader keeps
// between reads. The converter tells which source buffer each piece of its
// output came from (kSourcePieces); the reader knows each buffer's media
// time, and hands the sound out one packet's piece at a time, each at the
// time the clock gives it.
#pragma once

#include "reader/converter_extensions.h"
#include "reader/packet_sound_clock.h"

#include <stdint.h>

#include <deque>
#include <vector>

struct TimedSound {
    bool on = false;  // the sound is timed so
    qtreader::PacketSoundClock clock{0, 0};
    // Frames on the media's time line before the sound's first: the priming
    // time, as the clock rounds it.
    bool shiftKnown = false;
    int64_t shift = 0;
    // Where the source buffers fetched since the converter (re)began start,
    // media time; the first kept is buffer `firstTimed`.
    std::deque<int64_t> bufferTimes;
    int32_t firstTimed = 0;
    // 16-bit sound converted and not yet handed out, in runs that each
    // follow on within themselves.
    struct Run {
        int64_t start;      // frames on the sound's time line
        int64_t frames;
        bool packetEnds;    // the run holds the rest of its packet's sound
    };
    std::vector<uint8_t> pcm;
    std::deque<Run> runs;
    int32_t lastBuffer = -1;     // the source buffer of the last piece taken in
    int64_t packetStart = 0;     // where that piece's packet's sound begins
    std::vector<qtreader::SourcePiece> room;  // for the converter's answer

    // Forgets what the conversion before held.
    void Restart() {
        clock.Restart();
        bufferTimes.clear();
        firstTimed = 0;
        pcm.clear();
        runs.clear();
        lastBuffer = -1;
        packetStart = 0;
    }
};
