// Bits written most significant first, and the interleaved Exp-Golomb codes
// of Sorenson Video 3: a value v is written as the bits of v + 1 after its
// leading 1, each preceded by a 0, then a closing 1 (0 is "1", 1 is "001",
// 2 is "011", 3 is "00001"). Signed values map 1, -1, 2, -2 ... to 1, 2, 3,
// 4 ... first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::svq3 {

// Length in bits of the code of an unsigned value.
inline int UeBits(uint32_t v) {
    const uint32_t x = v + 1;
    return 2 * (31 - __builtin_clz(x)) + 1;
}

inline uint32_t SignedToUnsigned(int v) { return v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v); }

inline int SeBits(int v) { return UeBits(SignedToUnsigned(v)); }

class BitWriter {
public:
    void Clear() {
        bytes_.clear();
        cache_ = 0;
        cached_ = 0;
    }

    // The low `count` bits of `value`, count <= 32.
    void PutBits(int count, uint32_t value) {
        if (count == 0) return;
        cache_ = (cache_ << count) | (uint64_t(value) & ((uint64_t(1) << count) - 1));
        cached_ += count;
        while (cached_ >= 8) {
            cached_ -= 8;
            bytes_.push_back(uint8_t(cache_ >> cached_));
        }
    }

    void PutUe(uint32_t v) {
        // Interleave the bits of v + 1 below its leading one with zeros;
        // codes of up to 33 bits go in two writes.
        const uint64_t x = uint64_t(v) + 1;
        const int n = 63 - __builtin_clzll(x);
        uint64_t code = 0;
        for (int i = n - 1; i >= 0; --i) code = (code << 2) | ((x >> i) & 1);
        code = (code << 1) | 1;
        const int length = 2 * n + 1;
        if (length > 32) PutBits(length - 32, uint32_t(code >> 32));
        PutBits(length > 32 ? 32 : length, uint32_t(code));
    }

    void PutSe(int v) { PutUe(SignedToUnsigned(v)); }

    // Zeros up to the next byte boundary.
    void AlignWithZeros() {
        if (cached_ > 0) PutBits(8 - cached_, 0);
    }

    // Appends every bit `other` holds.
    void Append(const BitWriter &other) {
        for (uint8_t b : other.bytes_) PutBits(8, b);
        PutBits(other.cached_, uint32_t(other.cache_) & ((1u << other.cached_) - 1));
    }

    size_t BitCount() const { return bytes_.size() * 8 + size_t(cached_); }
    // The whole bytes written so far (after AlignWithZeros: all of them).
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t cache_ = 0;
    int cached_ = 0;  // bits in cache_ not yet in bytes_, fewer than 8
};

}  // namespace qtml::svq3
