// What a MACE decoder does with each code, step by step, in the exact integer
// arithmetic of the decoders that play these files: the encoder searches its
// codes against this model, so that what it predicts is what is heard.
#pragma once

#include "platform/qtml/sound/mace/mace_geometry.h"
#include "platform/qtml/sound/mace/mace_tables.h"

#include <cstdint>

namespace qtml::mace {

// Codes a position of the byte can take: 8, 4, 8.
constexpr int CodesAt(int position) { return position == 1 ? 4 : 8; }

// The signed step of `code` at byte position `position`; moves `index`.
inline int16_t TakeStep(int16_t &index, int position, int code) {
    const int row = (index & 0x7F0) >> 4;
    int step;
    int move;
    if (position == 1) {
        step = code < 2 ? kNarrowSteps[row][code] : -1 - kNarrowSteps[row][3 - code];
        move = kNarrowIndexMoves[code];
    } else {
        step = code < 4 ? kWideSteps[row][code] : -1 - kWideSteps[row][7 - code];
        move = kWideIndexMoves[code];
    }
    index = int16_t(index + move - (index >> 5));
    if (index < 0) index = 0;
    return int16_t(step);
}

// The decoders' clamp: below the range gives -32767, not -32768.
inline int16_t Clamp(int value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32767;
    return int16_t(value);
}

// A sample as the decoders give it: the low byte repeats the high byte, and
// sums beyond 16 bits wrap.
inline int16_t Played(int value) {
    return int16_t(uint16_t((value & 0xFF00) | ((value >> 8) & 0xFF)));
}

// MACE 3:1: one sample per code.
struct Mace3 {
    static constexpr int kSamplesPerCode = 1;
    static constexpr int kCodesPerByte = 3;
    static constexpr int kBytesPerPacket = BytesPerPacket(kMACE3Compression);
    struct State {
        int16_t index = 0;
        int16_t level = 0;
        bool operator==(const State &o) const { return index == o.index && level == o.level; }
    };
    static void Step(State &s, int position, int code, int16_t *out) {
        const int16_t sample = Clamp(TakeStep(s.index, position, code) + s.level);
        s.level = int16_t(sample - (sample >> 3));
        out[0] = Played(sample);
    }
    // The first code sits in the low bits.
    static uint8_t Pack(const uint8_t codes[3]) {
        return uint8_t(codes[2] << 5 | codes[1] << 3 | codes[0]);
    }
    static void Unpack(uint8_t byte, uint8_t codes[3]) {
        codes[0] = byte & 7;
        codes[1] = (byte >> 3) & 3;
        codes[2] = byte >> 5;
    }
};

// MACE 6:1: two samples per code, smoothed across the last three codes.
struct Mace6 {
    static constexpr int kSamplesPerCode = 2;
    static constexpr int kCodesPerByte = 3;
    static constexpr int kBytesPerPacket = BytesPerPacket(kMACE6Compression);
    struct State {
        int16_t index = 0;
        int16_t factor = 0;
        int16_t older = 0;     // the half-level two codes back
        int16_t previous = 0;  // the half-level one code back
        int16_t level = 0;
        bool operator==(const State &o) const {
            return index == o.index && factor == o.factor && older == o.older &&
                   previous == o.previous && level == o.level;
        }
    };
    static void Step(State &s, int position, int code, int16_t *out) {
        const int16_t step = TakeStep(s.index, position, code);
        // The level's feedback grows while steps keep their sign.
        if ((s.previous ^ step) >= 0) {
            s.factor = int16_t(s.factor + 506 > 32767 ? 32767 : s.factor + 506);
        } else {
            s.factor = int16_t(s.factor - 314 < -32768 ? -32767 : s.factor - 314);
        }
        const int16_t sample = Clamp(step + s.level);
        s.level = int16_t((sample * s.factor) >> 15);
        const int16_t half = int16_t(sample >> 1);
        const int bend = (s.older - half) >> 2;
        out[0] = Played(s.previous + s.older - bend);
        out[1] = Played(s.previous + half + bend);
        s.older = s.previous;
        s.previous = half;
    }
    // The first code sits in the high bits.
    static uint8_t Pack(const uint8_t codes[3]) {
        return uint8_t(codes[0] << 5 | codes[1] << 3 | codes[2]);
    }
    static void Unpack(uint8_t byte, uint8_t codes[3]) {
        codes[0] = byte >> 5;
        codes[1] = (byte >> 3) & 3;
        codes[2] = byte & 7;
    }
};

}  // namespace qtml::mace
