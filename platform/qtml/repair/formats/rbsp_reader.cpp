/*
 * Strips the escape bytes from a NAL unit and decodes bit fields and Exp-Golomb codes from the
 * result. Reads past the end give zeros while the position moves on, so a caller must check
 * overrun() before relying on the values.
 */
#include "platform/qtml/repair/formats/rbsp_reader.h"

namespace qtml::repair {

std::vector<uint8_t> UnescapedPayload(const uint8_t *nal, size_t size, size_t most) {
    std::vector<uint8_t> out;
    out.reserve(size < most ? size : most);
    int zeros = 0;
    for (size_t i = 0; i < size && out.size() < most; ++i) {
        const uint8_t b = nal[i];
        // Bytes 00 00 03 01 come out as 00 00 01; the zero count restarts after the dropped 03.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

uint32_t RbspReader::Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
        const uint32_t bit = pos_ < bits_ ? (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1 : 0;
        v = v << 1 | bit;
    }
    return v;
}

uint32_t RbspReader::Ue() {
    int zeros = 0;
    while (!Flag()) {
        if (++zeros > 31 || overrun()) {
            // Forces overrun() even when data remains.
            pos_ = bits_ + 1;
            return 0xFFFFFFFFu;
        }
    }
    if (zeros == 0) return 0;
    // For 00101, two zeros give 3, plus the bits 01, making 4.
    return (uint32_t(1) << zeros) - 1 + Bits(zeros);
}

int32_t RbspReader::Se() {
    const uint32_t k = Ue();
    if (k == 0xFFFFFFFFu) return 0;
    return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
}

bool RbspReader::AtTrailingBits() const {
    if (pos_ >= bits_) return false;
    size_t p = pos_;
    if (!((data_[p >> 3] >> (7 - (p & 7))) & 1)) return false;
    for (++p; p < bits_; ++p)
        if ((data_[p >> 3] >> (7 - (p & 7))) & 1) return false;
    return true;
}

}  // namespace qtml::repair
