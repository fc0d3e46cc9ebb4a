#include "platform/qtml/compression/jpeg/jpeg_scan_symbols.h"
#include "platform/qtml/compression/jpeg/jpeg_entropy_bits.h"

#include <algorithm>
#include <cstring>

namespace qtml {
namespace jpegscan {

namespace {

uint32_t Packed(int slot, uint32_t symbol, uint32_t count, uint32_t bits) {
    return uint32_t(slot) << 30 | symbol << 22 | count << 16 | bits;
}

// The largest number of symbols one block holds: its DC and 63 AC.
constexpr size_t kSymbolsPerBlock = 64;

using QuickTable = ScanDecoder::QuickTable;
constexpr int kQuickBits = ScanDecoder::kQuickBits;

// A quick table's entry holds what is written for the symbol (slot, symbol
// and count of extra bits, as Packed puts them) with the code's length in
// bits 0-4 and that length plus the count in bits 8-12; 0 where the code is
// longer or the symbol cannot stand there, which the slow path decides.
//
// The entry for the code at the top of `bits` (at least 16 valid bits), as
// a quick table holds it; 0 when no code matches or the symbol cannot stand
// there: a DC count above 11, an AC count above 10, or an AC symbol with no
// extra bits other than end of block (0x00) and sixteen zeros (0xF0).
uint32_t EntryFor(uint64_t bits, const JpegHuffmanDecoder &decoder, int slot, int longest) {
    const bool dc = slot < 2;
    uint8_t s = 0;
    int length = 0;
    if (!decoder.Decode(uint32_t(bits >> 32), s, length) || length > longest) return 0;
    const uint32_t count = dc ? s : (s & 15u);
    if (count > (dc ? 11u : 10u)) return 0;
    if (!dc && count == 0 && s != 0x00 && s != 0xF0) return 0;
    return Packed(slot, s, count, 0) | uint32_t(length + int(count)) << 8 | uint32_t(length);
}

__attribute__((noinline)) uint32_t LongCodeEntry(uint64_t bits, const JpegHuffmanDecoder &decoder,
                                                 int slot) {
    return EntryFor(bits, decoder, slot, 16);
}

void BuildQuickTable(const JpegHuffmanDecoder &decoder, int slot, QuickTable &table) {
    for (uint64_t prefix = 0; prefix < table.size(); ++prefix)
        table[prefix] = EntryFor(prefix << (64 - kQuickBits), decoder, slot, kQuickBits);
}

// The DC difference a packed DC symbol stands for: its bits, read as the
// standard extends them to a signed value.
int32_t DcDifference(uint32_t packed) {
    const int count = int((packed >> 16) & 63);
    const int32_t bits = int32_t(packed & 0xFFFF);
    if (count == 0) return 0;
    return bits < (1 << (count - 1)) ? bits - (1 << count) + 1 : bits;
}

// Decodes the segment's symbols with their extra bits into segment.symbols
// and counts them. The hot loop keeps the bit reader, the output cursor and
// the counts in locals, so that no store through them can be taken to
// change the others.
template <bool kTrackDc>
bool DecodeSegment(const uint8_t *jpeg, std::pair<size_t, size_t> range, int64_t mcus,
                   const ParsedPicture &picture,
                   const std::array<JpegHuffmanDecoder, kSlots> &decoders,
                   const std::array<QuickTable, kSlots> &quick, Segment &segment) {
    const size_t bytes = range.second - range.first;
    // About two symbols a byte is usual; the room grows by whole blocks.
    size_t capacity = 2 * bytes + 4 * kSymbolsPerBlock;
    std::unique_ptr<uint32_t[]> symbols(new uint32_t[capacity]);
    uint32_t *out = symbols.get();
    uint32_t *roomEnd = symbols.get() + capacity - kSymbolsPerBlock;
    std::array<uint32_t, kSlots * 256> frequency{};  // by slot << 8 | symbol
    std::array<int32_t, kMaxTrackedComponents> dc{};
    EntropyReader reader(jpeg + range.first, bytes);

    // One symbol and its extra bits, by one look-up where it can.
    auto symbol = [&](const QuickTable &table, const JpegHuffmanDecoder &slow, int slot,
                      uint32_t &value) {
        const uint64_t bits = reader.Bits();
        uint32_t entry = table[size_t(bits >> (64 - kQuickBits))];
        if (!entry && !(entry = LongCodeEntry(bits, slow, slot))) return false;
        const int length = int(entry & 31), total = int((entry >> 8) & 31);
        const int count = total - length;
        // Shifting by 63 - count, then one more, leaves 0 for a count of 0.
        const uint32_t extra = uint32_t(((bits << length) >> 1) >> (63 - count));
        reader.Skip(total);
        *out++ = (entry & 0xFFFF0000u) | extra;
        ++frequency[entry >> 22];
        value = (entry >> 22) & 0xFF;
        return true;
    };

    for (int64_t m = 0; m < mcus; ++m) {
        for (size_t ci = 0; ci < picture.scan.size(); ++ci) {
            const ScanComponent &c = picture.scan[ci];
            const JpegHuffmanDecoder &dcSlow = decoders[size_t(c.dcSlot)];
            const JpegHuffmanDecoder &acSlow = decoders[size_t(c.acSlot)];
            const QuickTable &dcQuick = quick[size_t(c.dcSlot)];
            const QuickTable &acQuick = quick[size_t(c.acSlot)];
            for (int b = 0; b < c.blocksWide * c.blocksHigh; ++b) {
                if (out > roomEnd) {
                    const size_t used = size_t(out - symbols.get());
                    std::unique_ptr<uint32_t[]> larger(new uint32_t[2 * capacity]);
                    std::memcpy(larger.get(), symbols.get(), used * sizeof(uint32_t));
                    symbols = std::move(larger);
                    capacity *= 2;
                    out = symbols.get() + used;
                    roomEnd = symbols.get() + capacity - kSymbolsPerBlock;
                }
                uint32_t s;
                if (!symbol(dcQuick, dcSlow, c.dcSlot, s)) return false;
                if (kTrackDc) {
                    const int32_t difference = DcDifference(out[-1]);
                    if (m == 0 && b == 0) {
                        segment.firstDcAt[ci] = size_t(out - 1 - symbols.get());
                        segment.firstDc[ci] = difference;
                    }
                    dc[ci] += difference;
                }
                for (int k = 1; k < 64;) {
                    if (!symbol(acQuick, acSlow, c.acSlot, s)) return false;
                    if (s == 0x00) break;  // end of block
                    const int run = int(s >> 4);
                    if ((s & 15) == 0 && run != 15) return false;
                    k += run + 1;  // ZRL (0xF0) skips 16
                    if (k > 64) return false;
                }
            }
        }
        if (reader.Overran()) return false;
    }
    segment.symbolCount = size_t(out - symbols.get());
    segment.symbols = std::move(symbols);
    for (size_t slot = 0; slot < kSlots; ++slot)
        std::memcpy(segment.frequency[slot].data(), frequency.data() + 256 * slot, 256 * sizeof(uint32_t));
    segment.lastDc = dc;
    return !reader.Overran();
}

}  // namespace

bool ScanDecoder::Build(const ParsedPicture &picture) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!picture.usedTable[size_t(slot)]) continue;
        if (!decoders_[size_t(slot)].Build(picture.tables[size_t(slot)])) return false;
        BuildQuickTable(decoders_[size_t(slot)], slot, quick_[size_t(slot)]);
    }
    return true;
}

bool ScanDecoder::Decode(const uint8_t *jpeg, const ParsedPicture &picture, size_t index,
                         bool trackDc, Segment &segment) const {
    if (index >= picture.segments.size()) return false;
    const int64_t perSegment = picture.restartInterval > 0 ? picture.restartInterval : picture.mcus;
    const int64_t first = int64_t(index) * perSegment;
    const int64_t mcus = std::min(perSegment, picture.mcus - first);
    if (!trackDc)
        return DecodeSegment<false>(jpeg, picture.segments[index], mcus, picture, decoders_, quick_,
                                    segment);
    if (picture.scan.size() > kMaxTrackedComponents || mcus <= 0) return false;
    return DecodeSegment<true>(jpeg, picture.segments[index], mcus, picture, decoders_, quick_,
                               segment);
}

bool FitTables(const ParsedPicture &picture, const Frequencies &frequency,
               std::array<JpegHuffmanTable, kSlots> &fitted, CodeTable &codes) {
    codes.fill(0);
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!picture.usedTable[size_t(slot)]) continue;
        fitted[size_t(slot)] = FitJpegHuffmanTable(frequency[size_t(slot)]);
        JpegHuffmanCodes c;
        if (!MakeCanonicalCodes(fitted[size_t(slot)], c)) return false;
        for (size_t v = 0; v < 256; ++v) codes[size_t(slot) << 8 | v] = uint32_t(c.code[v]) << 5 | c.length[v];
    }
    return true;
}

void EncodeSegment(const CodeTable &codes, bool stuffed, Segment &segment) {
    segment.coded.resize(segment.symbolCount + 64);
    EntropyWriter writer(segment.coded, stuffed);
    const uint32_t *symbols = segment.symbols.get();
    for (size_t i = 0; i < segment.symbolCount; ++i) {
        const uint32_t packed = symbols[i];
        const uint32_t code = codes[packed >> 22];
        const int count = int((packed >> 16) & 63);
        // Code and extra bits together: at most 16 + 11 bits.
        writer.Put((code >> 5) << count | (packed & 0xFFFF), int(code & 31) + count);
    }
    segment.codedBits = writer.BitsWritten();
    writer.Finish();
    segment.symbols.reset();
}

void AppendHuffmanTables(const ParsedPicture &picture,
                         const std::array<JpegHuffmanTable, kSlots> &fitted,
                         std::vector<uint8_t> &out) {
    size_t length = 2;
    for (int slot = 0; slot < kSlots; ++slot)
        if (picture.usedTable[size_t(slot)]) length += 17 + fitted[size_t(slot)].symbols.size();
    out.push_back(0xFF);
    out.push_back(kDHT);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!picture.usedTable[size_t(slot)]) continue;
        const JpegHuffmanTable &t = fitted[size_t(slot)];
        out.push_back(uint8_t((slot / 2) << 4 | (slot % 2)));
        out.insert(out.end(), t.counts.begin() + 1, t.counts.end());
        out.insert(out.end(), t.symbols.begin(), t.symbols.end());
    }
}

bool PackDcDifference(int slot, int32_t difference, uint32_t &packed) {
    const uint32_t magnitude = uint32_t(difference < 0 ? -difference : difference);
    const uint32_t category = magnitude ? 32 - uint32_t(__builtin_clz(magnitude)) : 0;
    if (category > 11) return false;
    // A negative difference is written as its ones' complement in `category` bits.
    const uint32_t bits =
        difference < 0 ? uint32_t(difference + (1 << category) - 1) : uint32_t(difference);
    packed = Packed(slot, category, category, bits & ((1u << category) - 1));
    return true;
}

bool DecodeSegments(const uint8_t *jpeg, size_t size, bool trackDc, const RunJobs &run,
                    ParsedPicture &picture, std::vector<Segment> &segments) {
    if (!jpeg || !ParsePicture(jpeg, size, picture)) return false;
    if (trackDc && picture.scan.size() > kMaxTrackedComponents) return false;
    ScanDecoder decoder;
    if (!decoder.Build(picture)) return false;
    segments = std::vector<Segment>(picture.segments.size());
    run(int(segments.size()), [&](int i) {
        Segment &s = segments[size_t(i)];
        s.ok = decoder.Decode(jpeg, picture, size_t(i), trackDc, s);
    });
    for (const Segment &s : segments)
        if (!s.ok) return false;
    return true;
}

Frequencies TotalFrequencies(const std::vector<Segment> &segments) {
    Frequencies total{};
    for (const Segment &s : segments)
        for (int slot = 0; slot < kSlots; ++slot)
            for (int v = 0; v < 256; ++v) total[size_t(slot)][size_t(v)] += s.frequency[size_t(slot)][size_t(v)];
    return total;
}

}  // namespace jpegscan
}  // namespace qtml
