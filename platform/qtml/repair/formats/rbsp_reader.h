// Reads the syntax of a NAL unit's payload: the bytes with their emulation
// prevention bytes (the 03 of 00 00 03) taken out, read bit by bit and as
// Exp-Golomb codes. A read past the end sets a flag instead of failing, so
// that a parser reads on and checks once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::repair {

// The payload bytes of `nal` without its emulation prevention bytes, at most
// `most` of them.
std::vector<uint8_t> UnescapedPayload(const uint8_t *nal, size_t size, size_t most);

class RbspReader {
public:
    RbspReader(const uint8_t *data, size_t size) : data_(data), bits_(size * 8) {}

    uint32_t Bits(int n);          // n <= 32
    bool Flag() { return Bits(1) != 0; }
    void Skip(size_t n) { pos_ += n; }
    uint32_t Ue();                 // ue(v); 0xFFFFFFFF and overrun when longer than 32 bits
    int32_t Se();                  // se(v)

    bool overrun() const { return pos_ > bits_; }
    size_t position() const { return pos_; }
    size_t bitsLeft() const { return pos_ >= bits_ ? 0 : bits_ - pos_; }
    // Whether what is left is only the stop bit and zeros (rbsp_trailing_bits).
    bool AtTrailingBits() const;

private:
    const uint8_t *data_;
    size_t bits_;
    size_t pos_ = 0;
};

}  // namespace qtml::repair
