#include "platform/qtml/qdm2/tone_coding.h"

#include "platform/qtml/qdm2/tone_synthesis.h"

#include <algorithm>

namespace qtml::qdm2 {
namespace {

Code PositionCodeOf(int duration) { return Code(int(Code::kToneOffset0) + duration); }

// Step codes 0 and 1 move to the next slot and eight slots on; position
// steps are coded from 2 up.
constexpr int kNextSlot = 0;
constexpr int kPositionStep = 2;

// The list of a duration ends with any position step once its slots are
// done: the shortest one.
int EndStep(Code code) {
    int best = kPositionStep;
    for (int step = kPositionStep; step < kPositionStep + 8; ++step)
        if (PositionBits(code, step) < PositionBits(code, best)) best = step;
    return best;
}

}  // namespace

void WriteTones(std::vector<CodedTone> tones, int channels, BitWriter &out) {
    std::sort(tones.begin(), tones.end(), [](const CodedTone &a, const CodedTone &b) {
        if (a.duration != b.duration) return a.duration < b.duration;
        if (a.slot != b.slot) return a.slot < b.slot;
        return a.position < b.position;
    });
    int base[kToneRegions];
    std::fill(std::begin(base), std::end(base), 63);
    for (const CodedTone &t : tones) {
        int &b = base[ToneRegion(PositionBin(t.duration, t.position))];
        b = std::min(b, t.level);
    }
    for (int &b : base) {
        if (b == 63) b = 0;
        out.Bits(uint32_t(b), 6);
    }
    size_t next = 0;
    for (int duration = 0; duration < kDurations; ++duration) {
        const Code code = PositionCodeOf(duration);
        const int slots = 1 << duration;
        for (int slot = 0; slot < slots; ++slot) {
            // Positions start from 1 in every slot and step up by at least 1.
            int previous = 0;
            for (; next < tones.size() && tones[next].duration == duration && tones[next].slot == slot; ++next) {
                const CodedTone &t = tones[next];
                out.Position(code, t.position - previous - 1 + kPositionStep);
                previous = t.position;
                if (channels > 1) {
                    out.Bit(t.channel == 1);
                    out.Bit(t.stereo);
                }
                out.Coded(Code::kToneLevel, t.level - base[ToneRegion(PositionBin(duration, t.position))]);
                out.Bits(uint32_t(t.phase), 3);
                if (channels > 1 && t.stereo) {
                    out.Coded(Code::kStereoLevel, t.stereoLevelDrop);
                    out.Coded(Code::kStereoPhase, t.stereoPhaseDrop);
                }
            }
            out.Position(code, kNextSlot);
        }
        // The decoders look at the list's end only after a position step.
        out.Position(code, EndStep(code));
    }
}

}  // namespace qtml::qdm2
