#include "platform/qtml/compression/jpeg/jpeg_format_b_join.h"

#include "platform/qtml/compression/jpeg/jpeg_entropy_bits.h"
#include "platform/qtml/compression/jpeg/jpeg_format_b.h"
#include "platform/qtml/compression/jpeg/jpeg_scan_symbols.h"

namespace qtml {
namespace {

using namespace jpegscan;

constexpr uint8_t kRestartIntervalMarker = 0xDD;

// Codes the first DC difference of each component of every segment but the
// first again, from the last DC value of the segment before, and moves the
// symbol counts with it.
bool ChainDcPredictions(const ParsedPicture &picture, std::vector<Segment> &segments) {
    for (size_t i = 1; i < segments.size(); ++i) {
        Segment &s = segments[i];
        for (size_t c = 0; c < picture.scan.size(); ++c) {
            const int slot = picture.scan[c].dcSlot;
            uint32_t &symbol = s.symbols[s.firstDcAt[c]];
            uint32_t chained = 0;
            if (!PackDcDifference(slot, s.firstDc[c] - segments[i - 1].lastDc[c], chained))
                return false;
            --s.frequency[size_t(slot)][(symbol >> 22) & 0xFF];
            ++s.frequency[size_t(slot)][(chained >> 22) & 0xFF];
            symbol = chained;
        }
    }
    return true;
}

}  // namespace

bool JoinJpegSegmentsAsFormatB(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &field,
                               const RunJobs &run) {
    ParsedPicture picture;
    std::vector<Segment> segments;
    if (!DecodeSegments(jpeg, size, true, run, picture, segments)) return false;
    if (!ChainDcPredictions(picture, segments)) return false;
    const size_t count = segments.size();
    std::array<JpegHuffmanTable, kSlots> fitted;
    CodeTable codes;
    if (!FitTables(picture, TotalFrequencies(segments), fitted, codes)) return false;
    run(int(count), [&](int i) { EncodeSegment(codes, false, segments[size_t(i)]); });

    // The picture's segments before the scan, without its restart interval,
    // with the fitted tables, then its scan header.
    std::vector<uint8_t> header{0xFF, 0xD8};
    for (const auto &k : picture.kept)
        if (jpeg[k.first + 1] != kRestartIntervalMarker)
            header.insert(header.end(), jpeg + k.first, jpeg + k.second);
    AppendHuffmanTables(picture, fitted, header);
    header.insert(header.end(), jpeg + picture.scanHeader.first, jpeg + picture.scanHeader.second);
    size_t scanEnd = 0;
    if (BeginFormatBField(header.data(), header.size(), field, scanEnd) != noErr) return false;

    size_t bits = 0;
    for (const Segment &s : segments) bits += s.codedBits;
    field.reserve(field.size() + bits / 8 + 8);
    BitConcatenation data(field);
    for (const Segment &s : segments) data.Append(s.coded.data(), s.codedBits);
    data.Finish();
    FinishFormatBField(field);
    return true;
}

}  // namespace qtml
