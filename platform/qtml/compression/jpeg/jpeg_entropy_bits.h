// Reading and writing the bits of JPEG entropy-coded data, byte stuffing
// included (a 0xFF data byte is followed by 0x00), eight bytes at a time
// where no 0xFF is among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qtml {

inline bool HasFFByte(uint64_t w) {
    const uint64_t x = ~w;  // a 0xFF byte of w is a zero byte of x
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Bits of one segment, stuffing taken out as they are read; past its end
// it reads ones, as padding is, and counts them.
class EntropyReader {
public:
    EntropyReader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

    // At least 32 bits at the top of the returned word are valid: a code
    // and its extra bits (27 at most) always fit. Filling only below that
    // takes in several bytes at a time instead of one or two.
    uint64_t Bits() {
        if (held_ < 32) Fill();
        return acc_;
    }
    void Skip(int n) {
        acc_ <<= n;
        held_ -= n;
    }
    // Whether bits past the segment's end have been used.
    bool Overran() const { return padBits_ > held_; }

private:
    // Inlined, so that the state stays in registers in a decoding loop.
    __attribute__((always_inline)) void Fill() {
        if (end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            if (!HasFFByte(w)) {
                w = __builtin_bswap64(w);
                const int take = (64 - held_) >> 3;  // whole bytes that fit
                const int room = 64 - held_ - 8 * take;
                acc_ |= (w >> held_) & ~((uint64_t(1) << room) - 1);
                p_ += take;
                held_ += 8 * take;
                return;
            }
        }
        while (held_ <= 56) {
            uint64_t byte = 0xFF;
            if (p_ < end_) {
                byte = *p_++;
                if (byte == 0xFF) ++p_;  // the stuffed 0x00
            } else {
                padBits_ += 8;
            }
            acc_ |= byte << (56 - held_);
            held_ += 8;
        }
    }

    const uint8_t *p_, *end_;
    uint64_t acc_ = 0;  // valid bits at the top
    int held_ = 0;
    int64_t padBits_ = 0;
};

// Writes codes into `out`, stuffing as it goes unless told not to (Motion
// JPEG format B keeps its data unstuffed); Finish pads the last byte with
// ones.
class EntropyWriter {
public:
    explicit EntropyWriter(std::vector<uint8_t> &out, bool stuffed = true)
        : out_(out), stuffed_(stuffed) {}

    // `n` bits (at most 32) of `value`.
    void Put(uint32_t value, int n) {
        acc_ = (acc_ << n) | value;
        held_ += n;
        if (held_ >= 32) {
            held_ -= 32;
            Emit(uint32_t(acc_ >> held_));
            acc_ &= (uint64_t(1) << held_) - 1;
        }
    }
    // Bits written so far, without stuffing; meant for unstuffed writing.
    size_t BitsWritten() const { return 8 * size_ + size_t(held_); }
    void Finish() {
        if (held_ & 7) Put((1u << (8 - (held_ & 7))) - 1, 8 - (held_ & 7));
        while (held_ > 0) {
            held_ -= 8;
            Byte(uint8_t(acc_ >> held_));
        }
        out_.resize(size_);
    }

private:
    void Emit(uint32_t word) {
        if (size_ + 8 > out_.size()) out_.resize(out_.size() * 2 + 64);
        const uint32_t x = ~word;  // a 0xFF byte of word is a zero byte of x
        if (!stuffed_ || ((x - 0x01010101u) & ~x & 0x80808080u) == 0) {
            const uint32_t big = __builtin_bswap32(word);
            std::memcpy(out_.data() + size_, &big, 4);
            size_ += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) Byte(uint8_t(word >> shift));
    }
    void Byte(uint8_t b) {
        if (size_ + 2 > out_.size()) out_.resize(out_.size() * 2 + 64);
        out_[size_++] = b;
        if (stuffed_ && b == 0xFF) out_[size_++] = 0x00;
    }

    std::vector<uint8_t> &out_;
    const bool stuffed_;
    size_t size_ = 0;
    uint64_t acc_ = 0;
    int held_ = 0;
};

// Joins bit strings end to end into `out` (after what it holds), each from
// the top bit of its first byte; Finish pads the last byte with ones. Whole
// bytes go eight at a time, shifted when the join falls inside a byte.
class BitConcatenation {
public:
    explicit BitConcatenation(std::vector<uint8_t> &out) : out_(out) {}

    void Append(const uint8_t *data, size_t bits) {
        const size_t whole = bits / 8;
        const int rest = int(bits % 8);
        size_t at = out_.size();
        out_.resize(at + whole);
        uint8_t *dst = out_.data() + at;
        if (tailBits_ == 0) {
            std::memcpy(dst, data, whole);
        } else {
            const int s = tailBits_;
            size_t i = 0;
            for (; i + 8 <= whole; i += 8) {
                uint64_t w;
                std::memcpy(&w, data + i, 8);
                w = __builtin_bswap64(w);
                const uint64_t joined = __builtin_bswap64(uint64_t(tail_) << 56 | w >> s);
                std::memcpy(dst + i, &joined, 8);
                tail_ = uint8_t(w << (8 - s));
            }
            for (; i < whole; ++i) {
                dst[i] = uint8_t(tail_ | data[i] >> s);
                tail_ = uint8_t(data[i] << (8 - s));
            }
        }
        if (rest) {
            const uint8_t last = uint8_t(data[whole] & ~(0xFF >> rest));  // its first `rest` bits
            tail_ = uint8_t(tail_ | last >> tailBits_);
            if (tailBits_ + rest >= 8) {
                out_.push_back(tail_);
                tail_ = uint8_t(last << (8 - tailBits_));
                tailBits_ += rest - 8;
            } else {
                tailBits_ += rest;
            }
        }
    }
    void Finish() {
        if (tailBits_) out_.push_back(uint8_t(tail_ | 0xFF >> tailBits_));
        tailBits_ = 0;
        tail_ = 0;
    }

private:
    std::vector<uint8_t> &out_;
    uint8_t tail_ = 0;  // the first tailBits_ bits not yet a whole byte
    int tailBits_ = 0;
};

}  // namespace qtml
