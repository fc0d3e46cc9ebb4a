// Format codes that the QuickTime services stand-in gives the formats
// QuickTime 7 has no code for, and that the host's own readers of QuickTime
// files (over the system FFmpeg) therefore also know. Codes are numbers as
// QuickTime keeps them: the first character in the high byte.
//   'OggV'      Vorbis sound, as QuickTime's Vorbis components named it.
//   'FF' + n    any other format: the first two characters 'FF', the last two
//               the 16-bit number n of the format's codec in the system
//               FFmpeg, counted for sound from its first sound codec.
//   '23ni'      32-bit little-endian integer sound: QuickTime's own
//               k32BitLittleEndianFormat, named here for the host, which
//               does not include QuickTime's headers.
#pragma once

#include <cstdint>

namespace stand_in_codes {

constexpr uint32_t Code(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
           uint8_t(d);
}

constexpr uint32_t kVorbisSound = Code('O', 'g', 'g', 'V');
constexpr uint32_t k32BitLittleEndianSound = Code('2', '3', 'n', 'i');

constexpr uint32_t kCodecNumberPrefix = Code('F', 'F', 0, 0);
constexpr int kLargestCodecNumber = 0xFFFF;

// The 'FF' code of codec number `number` (0 to kLargestCodecNumber).
constexpr uint32_t CodecNumberCode(int number) { return kCodecNumberPrefix | uint32_t(number); }
constexpr bool IsCodecNumberCode(uint32_t code) { return (code & 0xFFFF0000u) == kCodecNumberPrefix; }
constexpr int CodecNumberOf(uint32_t code) { return int(code & 0xFFFF); }

}  // namespace stand_in_codes
