// Writes atoms into a buffer, big-endian as QuickTime stores them: an atom
// is begun, filled, and ended, which writes its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::repair {

class AtomWriter {
public:
    size_t Begin(const char (&type)[5]) {
        const size_t at = out_.size();
        U32(0);
        out_.insert(out_.end(), type, type + 4);
        return at;
    }
    void End(size_t at) {
        const uint32_t size = uint32_t(out_.size() - at);
        for (int i = 0; i < 4; ++i) out_[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
    }
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v >> 8)), U8(uint8_t(v)); }
    void U32(uint32_t v) { U16(uint16_t(v >> 16)), U16(uint16_t(v)); }
    void U64(uint64_t v) { U32(uint32_t(v >> 32)), U32(uint32_t(v)); }
    void Bytes(const std::vector<uint8_t> &b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    std::vector<uint8_t> &out() { return out_; }

private:
    std::vector<uint8_t> out_;
};

}  // namespace qtml::repair
