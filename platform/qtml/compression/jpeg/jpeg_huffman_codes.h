// Huffman tables as JPEG stores them (a count of codes per length 1..16 and
// the symbols in code order), the canonical codes they stand for, decoding
// by those codes, and the table of at most 16-bit codes that suits a count
// of symbols best.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml {

struct JpegHuffmanTable {
    std::array<uint8_t, 17> counts{};  // counts[n]: codes of n bits (counts[0] unused)
    std::vector<uint8_t> symbols;      // in code order
};

// The code and its length for each symbol (length 0: not in the table).
struct JpegHuffmanCodes {
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> length{};
};

// False when the counts describe more codes than the lengths hold.
bool MakeCanonicalCodes(const JpegHuffmanTable &table, JpegHuffmanCodes &codes);

// Decodes symbols with one table: codes of up to kFastBits bits by one look-up,
// longer ones by the first code of each length.
class JpegHuffmanDecoder {
public:
    static constexpr int kFastBits = 11;
    bool Build(const JpegHuffmanTable &table);
    // Decodes the symbol whose code begins at the top of `bits` (left
    // aligned, at least 16 valid bits): its length in `length`, or false.
    bool Decode(uint32_t bits, uint8_t &symbol, int &length) const {
        const uint16_t fast = fast_[bits >> (32 - kFastBits)];
        if (fast) {
            length = fast >> 8;
            symbol = uint8_t(fast);
            return true;
        }
        return DecodeLong(bits, symbol, length);
    }

private:
    bool DecodeLong(uint32_t bits, uint8_t &symbol, int &length) const;
    std::array<uint16_t, 1 << kFastBits> fast_{};  // length << 8 | symbol; 0: longer
    std::array<int32_t, 18> maxCode_{};            // largest code of each length, -1: none
    std::array<int32_t, 17> firstIndex_{};         // index of its first symbol, minus its code
    std::vector<uint8_t> symbols_;
};

// The table of codes of at most 16 bits that writes symbols counted by
// `frequency` in the fewest bits, no code being all ones. Symbols of count 0
// get no code; with none at all, the table holds symbol 0 alone.
JpegHuffmanTable FitJpegHuffmanTable(const std::array<uint32_t, 256> &frequency);

}  // namespace qtml
