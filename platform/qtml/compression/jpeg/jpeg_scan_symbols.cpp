#include "platform/qtml/compression/jpeg/jpeg_scan_symbols.h"
#include "platform/qtml/compression/jpeg/jpeg_entropy_bits.h"

#include <algorithm>
#include <cstring>

namespace qtml {
namespace jpegscan {
namespace {

constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOF0 = 0xC0, kSOF1 = 0xC1, kDHT = 0xC4,
                  kDAC = 0xCC, kSOS = 0xDA, kDRI = 0xDD, kRST0 = 0xD0, kRST7 = 0xD7;

uint32_t Be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

struct FrameComponent {
    uint8_t id, h, v;
};

bool ParseHuffmanTables(const uint8_t *p, size_t length, ParsedPicture &picture) {
    while (length > 0) {
        if (length < 17) return false;
        const int tableClass = p[0] >> 4, id = p[0] & 15;
        if (tableClass > 1 || id > 1) return false;
        JpegHuffmanTable table;
        size_t total = 0;
        for (int n = 1; n <= 16; ++n) total += table.counts[size_t(n)] = p[n];
        if (total > 256 || 17 + total > length) return false;
        table.symbols.assign(p + 17, p + 17 + total);
        const int slot = tableClass * 2 + id;
        picture.tables[size_t(slot)] = std::move(table);
        picture.haveTable[size_t(slot)] = true;
        p += 17 + total;
        length -= 17 + total;
    }
    return true;
}

bool ParseScanHeader(const uint8_t *p, size_t length, const std::vector<FrameComponent> &frame,
                     int width, int height, ParsedPicture &picture) {
    if (length < 1) return false;
    const size_t count = p[0];
    if (count == 0 || count != frame.size() || length != 4 + 2 * count) return false;
    // One scan with every component: sequential baseline, nothing else.
    if (p[1 + 2 * count] != 0 || p[2 + 2 * count] != 63 || p[3 + 2 * count] != 0) return false;
    int hMax = 1, vMax = 1;
    for (const auto &c : frame) {
        hMax = std::max<int>(hMax, c.h);
        vMax = std::max<int>(vMax, c.v);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t id = p[1 + 2 * i], tables = p[2 + 2 * i];
        const FrameComponent *fc = nullptr;
        for (const auto &c : frame)
            if (c.id == id) fc = &c;
        if (!fc || (tables >> 4) > 1 || (tables & 15) > 1) return false;
        ScanComponent sc;
        sc.dcSlot = tables >> 4;
        sc.acSlot = 2 + (tables & 15);
        if (!picture.haveTable[size_t(sc.dcSlot)] || !picture.haveTable[size_t(sc.acSlot)]) return false;
        picture.usedTable[size_t(sc.dcSlot)] = picture.usedTable[size_t(sc.acSlot)] = true;
        if (count > 1) {
            sc.blocksWide = fc->h;
            sc.blocksHigh = fc->v;
        } else {  // one component alone: an MCU is one of its blocks
            const int64_t w = (int64_t(width) * fc->h + hMax - 1) / hMax;
            const int64_t h = (int64_t(height) * fc->v + vMax - 1) / vMax;
            picture.mcus = ((w + 7) / 8) * ((h + 7) / 8);
        }
        picture.scan.push_back(sc);
    }
    if (count > 1)
        picture.mcus = ((int64_t(width) + 8 * hMax - 1) / (8 * hMax)) *
                       ((int64_t(height) + 8 * vMax - 1) / (8 * vMax));
    return true;
}

// Splits the entropy-coded data at its restart markers, up to EOI, which
// must end the picture.
bool SplitSegments(const uint8_t *jpeg, size_t size, size_t from, ParsedPicture &picture) {
    size_t start = from, i = from;
    for (;;) {
        const void *ff = i < size ? std::memchr(jpeg + i, 0xFF, size - i) : nullptr;
        if (!ff) return false;  // no EOI
        i = size_t(static_cast<const uint8_t *>(ff) - jpeg);
        if (i + 1 >= size) return false;
        const uint8_t next = jpeg[i + 1];
        if (next == 0x00) {
            i += 2;
            continue;
        }
        if (next >= kRST0 && next <= kRST7) {
            picture.segments.push_back({start, i});
            picture.restartMarkers.push_back(next);
            start = i += 2;
            continue;
        }
        if (next != kEOI || i + 2 != size) return false;
        picture.segments.push_back({start, i});
        return true;
    }
}

}  // namespace

bool ParsePicture(const uint8_t *jpeg, size_t size, ParsedPicture &picture) {
    if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != kSOI) return false;
    std::vector<FrameComponent> frame;
    int width = 0, height = 0;
    size_t pos = 2;
    for (;;) {
        if (pos + 4 > size || jpeg[pos] != 0xFF) return false;
        const uint8_t marker = jpeg[pos + 1];
        const size_t length = Be16(jpeg + pos + 2);
        if (length < 2 || pos + 2 + length > size) return false;
        const uint8_t *body = jpeg + pos + 4;
        const size_t bodyLength = length - 2;
        const size_t end = pos + 2 + length;
        if (marker == kSOF0 || marker == kSOF1) {
            if (bodyLength < 6 || body[0] != 8 || !frame.empty()) return false;
            height = int(Be16(body + 1));
            width = int(Be16(body + 3));
            const size_t count = body[5];
            if (width == 0 || height == 0 || count == 0 || bodyLength != 6 + 3 * count) return false;
            for (size_t c = 0; c < count; ++c) {
                const uint8_t hv = body[7 + 3 * c];
                const FrameComponent fc{body[6 + 3 * c], uint8_t(hv >> 4), uint8_t(hv & 15)};
                if (fc.h < 1 || fc.h > 4 || fc.v < 1 || fc.v > 4) return false;
                frame.push_back(fc);
            }
            picture.kept.push_back({pos, end});
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != kDHT) || marker == kDAC) {
            return false;  // progressive, lossless or arithmetic coding
        } else if (marker == kDHT) {
            if (!ParseHuffmanTables(body, bodyLength, picture)) return false;
        } else if (marker == kDRI) {
            if (bodyLength != 2) return false;
            picture.restartInterval = Be16(body);
            picture.kept.push_back({pos, end});
        } else if (marker == kSOS) {
            if (frame.empty() || !ParseScanHeader(body, bodyLength, frame, width, height, picture))
                return false;
            picture.scanHeader = {pos, end};
            break;
        } else if ((marker >= kRST0 && marker <= kEOI) || marker == 0xFF || marker == 0x00) {
            return false;  // no segment of its own, or not a marker
        } else {
            picture.kept.push_back({pos, end});  // APPn, COM, DQT, ...
        }
        pos = end;
    }
    if (!SplitSegments(jpeg, size, picture.scanHeader.second, picture)) return false;
    // Every segment but the last holds one restart interval of MCUs.
    const int64_t expected =
        picture.restartInterval > 0
            ? (picture.mcus + picture.restartInterval - 1) / picture.restartInterval
            : 1;
    return int64_t(picture.segments.size()) == expected;
}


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
