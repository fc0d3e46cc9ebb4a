// The layout of one QDM2 packet: a header naming the packet's kind and
// size, a checksum over the whole packet, then sub-packets (a kind, a size
// and their bytes) one after the other, the rest zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::qdm2 {

// Sub-packet kinds the encoder writes.
enum class Part : uint8_t {
    kBandLevels = 9,     // coefficient levels of bands 1 and up
    kLevelDetail = 10,   // band 0's levels and the per-band adjustments
    kLowSamples = 11,    // coefficients of bands 0..7
    kHighSamples = 12,   // coefficients of bands 8 and up
    kTones = 46,         // tone region levels, then tones of every duration
};

struct SubPacket {
    Part part;
    std::vector<uint8_t> bytes;
};

// Bytes a sub-packet of `size` bytes takes with its header.
size_t SubPacketBytes(size_t size);
// Bytes the packet header and checksum take (at most).
constexpr size_t kPacketOverhead = 5;

// Lays out `parts` in a packet of `packetBytes` bytes. They must fit:
// the sum of SubPacketBytes over them at most packetBytes - kPacketOverhead.
std::vector<uint8_t> LayOutPacket(const std::vector<SubPacket> &parts, size_t packetBytes);

}  // namespace qtml::qdm2
