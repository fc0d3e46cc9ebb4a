// Writing the bits of a QDM2 packet. Fixed-width fields go least significant
// bit first, as the decoders read them; variable-length codes go first bit
// of the code first.
#pragma once

#include "platform/qtml/qdm2/tables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::qdm2 {

class BitWriter {
public:
    void Bits(uint32_t value, int count);
    void Bit(bool bit) { Bits(bit ? 1 : 0, 1); }
    // `value` in the code of `code`: its own code word, or the escape and
    // the value in as many bits as it needs (up to 8).
    void Coded(Code code, int value);
    // A tone position through the position mapping: the coded value and its
    // extra bits.
    void Position(Code code, int position);
    size_t BitCount() const { return bits_; }
    // Whole bytes, the last completed with zero bits.
    const std::vector<uint8_t> &Bytes() const { return bytes_; }
    size_t ByteCount() const { return (bits_ + 7) / 8; }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// The number of bits `value` takes in `code`, escape included; 0 when it
// cannot be coded (beyond 8 bits after the escape).
int CodedBits(Code code, int value);
int PositionBits(Code code, int position);
// The coded value (before extra bits) of a tone position.
int PositionCode(int position);

}  // namespace qtml::qdm2
