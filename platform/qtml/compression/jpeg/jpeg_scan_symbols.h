// The entropy-coded data of a baseline JPEG picture taken apart into its
// Huffman symbols (with the bits that follow each) and written again with
// other tables. The coefficients are never rebuilt, so what is written
// decodes to exactly the pixels the picture held. Segments between restart
// markers are independent: each is decoded and written on its own, one
// segment a job.
#pragma once

#include "platform/qtml/compression/jpeg/jpeg_huffman_codes.h"
#include "platform/qtml/compression/jpeg/jpeg_picture_parse.h"
#include "platform/qtml/compression/run_jobs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qtml {
namespace jpegscan {

using Frequencies = std::array<std::array<uint32_t, 256>, kSlots>;

struct Segment {
    // One symbol and the bits that follow it a word: slot << 30 | symbol <<
    // 22 | count of bits << 16 | bits. Not a vector: it is filled past what
    // a vector would zero first.
    std::unique_ptr<uint32_t[]> symbols;
    size_t symbolCount = 0;
    Frequencies frequency{};
    // With DC values followed: for each scan component, where its first DC
    // symbol stands, and its first and last DC values (a segment starts
    // from 0, so its first value is its first difference).
    std::array<size_t, kMaxTrackedComponents> firstDcAt{};
    std::array<int32_t, kMaxTrackedComponents> firstDc{}, lastDc{};
    std::vector<uint8_t> coded;
    size_t codedBits = 0;  // of `coded`, before the padding of its last byte
    bool ok = false;
};

// The look-up tables that decode one picture's symbols.
class ScanDecoder {
public:
    bool Build(const ParsedPicture &picture);
    // Decodes segment `index` of `picture` (in `jpeg`) into `segment`;
    // `trackDc` also follows its DC values (at most kMaxTrackedComponents
    // components). False when the data is damaged.
    bool Decode(const uint8_t *jpeg, const ParsedPicture &picture, size_t index, bool trackDc,
                Segment &segment) const;

    // Look-ups of the first kQuickBits bits of a code, one table a slot.
    static constexpr int kQuickBits = 10;
    using QuickTable = std::array<uint32_t, 1 << kQuickBits>;

private:
    std::array<JpegHuffmanDecoder, kSlots> decoders_;
    std::array<QuickTable, kSlots> quick_{};
};

// A symbol's code and its length, code << 5 | length, by slot << 8 | symbol.
using CodeTable = std::array<uint32_t, kSlots * 256>;

// Takes `jpeg` apart into `picture` and decodes the symbols of all its
// segments into `segments`, one segment a job of `run`; `trackDc` as for
// ScanDecoder::Decode. False for a picture ParsePicture refuses or whose
// data is damaged.
bool DecodeSegments(const uint8_t *jpeg, size_t size, bool trackDc, const RunJobs &run,
                    ParsedPicture &picture, std::vector<Segment> &segments);

// The symbol counts of all the segments together.
Frequencies TotalFrequencies(const std::vector<Segment> &segments);

// Tables fitted to `frequency` for the slots the picture uses, and their
// codes; false if they cannot be made.
bool FitTables(const ParsedPicture &picture, const Frequencies &frequency,
               std::array<JpegHuffmanTable, kSlots> &fitted, CodeTable &codes);

// Writes the segment's symbols with `codes` into segment.coded, byte
// stuffed or not, its last byte padded with ones, and frees the symbols.
void EncodeSegment(const CodeTable &codes, bool stuffed, Segment &segment);

// A DHT marker segment holding the fitted tables of the slots in use.
void AppendHuffmanTables(const ParsedPicture &picture,
                         const std::array<JpegHuffmanTable, kSlots> &fitted,
                         std::vector<uint8_t> &out);

// The packed symbol of a DC difference (category and its bits) in `slot`;
// false when the difference needs more than the 11 bits baseline allows.
bool PackDcDifference(int slot, int32_t difference, uint32_t &packed);

}  // namespace jpegscan
}  // namespace qtml
