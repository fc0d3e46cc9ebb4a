// The tone part of a packet: the base level of each of six frequency
// regions, then, duration by duration, the tones in time and position
// order. Positions are coded as steps from the tone before in the same time
// slot; a slot ends with a step code that moves on in time.
#pragma once

#include "platform/qtml/qdm2/bit_writer.h"

#include <vector>

namespace qtml::qdm2 {

constexpr int kDurations = 4;
constexpr int kToneRegions = 6;

struct CodedTone {
    int duration = 0;  // 0 (31 frames) .. 3 (3 frames)
    int slot = 0;      // start, in steps of 16 >> duration frames from frame 2
    int position = 0;  // 1 and up, in steps of 1/2^(4 - duration) bins
    int channel = 0;
    bool stereo = false;  // also played in the other channel
    int level = 0;        // level index
    int phase = 0;        // 0..7
    int stereoLevelDrop = 0;   // the other channel's level below this one's
    int stereoPhaseDrop = 0;   // and its phase behind, 0..7
};

// Frame (from the packet's first) where a tone of `duration` in `slot` starts.
inline int ToneStartFrame(int duration, int slot) { return 2 + slot * (kFrames >> duration); }

// Writes `tones` (any order) for a stream of `channels` channels.
void WriteTones(std::vector<CodedTone> tones, int channels, BitWriter &out);

}  // namespace qtml::qdm2
