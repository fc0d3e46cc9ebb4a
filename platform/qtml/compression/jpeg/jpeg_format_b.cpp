#include "platform/qtml/compression/jpeg/jpeg_format_b.h"

namespace qtml {
namespace {

// JPEG markers (the byte after 0xFF).
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kBaselineFrame = 0xC0;
constexpr uint8_t kExtendedFrame = 0xC1;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kQuantTables = 0xDB;
constexpr uint8_t kRestartInterval = 0xDD;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;

// The field header: reserved, 'mjpg', field size, padded field size, next
// field, then the offsets of the tables, the frame and scan headers and the
// data.
constexpr size_t kHeaderBytes = 40;
constexpr size_t kFieldSizeAt = 8;
constexpr size_t kPaddedSizeAt = 12;
constexpr size_t kQuantAt = 20;
constexpr size_t kHuffmanAt = 24;
constexpr size_t kFrameAt = 28;
constexpr size_t kScanAt = 32;
constexpr size_t kDataAt = 36;
constexpr size_t kFieldAlignment = 4;

void Put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

// A marker segment's body (after its two length bytes).
struct Segment {
    const uint8_t *body = nullptr;
    size_t size = 0;
};

// Appends a segment as format B keeps it: its length, then its bodies.
void AppendSegment(std::vector<uint8_t> &out, const std::vector<Segment> &parts) {
    size_t length = 2;
    for (const Segment &s : parts) length += s.size;
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    for (const Segment &s : parts) out.insert(out.end(), s.body, s.body + s.size);
}

}  // namespace

OSErr BeginFormatBField(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &field,
                        size_t &scanEnd) {
    if (!jpeg || size < 4 || jpeg[0] != 0xFF || jpeg[1] != kStartOfImage) return codecErr;
    std::vector<Segment> quant, huffman;
    Segment frame, scan;
    size_t at = 2;
    // The segments up to the scan; several table segments become one each.
    while (!scan.body) {
        if (at + 4 > size || jpeg[at] != 0xFF) return codecErr;
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > size) return codecErr;
        const Segment segment{jpeg + at + 4, length - 2};
        switch (marker) {
        case kQuantTables: quant.push_back(segment); break;
        case kHuffmanTables: huffman.push_back(segment); break;
        case kBaselineFrame:
        case kExtendedFrame:
            if (frame.body) return codecErr;
            frame = segment;
            break;
        case kStartOfScan: scan = segment; break;
        case kRestartInterval:
            // Format B has no restart intervals; an interval of 0 is none.
            if (segment.size != 2 || segment.body[0] != 0 || segment.body[1] != 0)
                return codecErr;
            break;
        default:
            // Application data and comments have no place in format B; any
            // other frame type is not baseline.
            if (marker >= 0xC0 && marker <= 0xCF) return codecErr;
            break;
        }
        at += 2 + length;
    }
    if (!frame.body || quant.empty() || huffman.empty()) return codecErr;

    field.assign(kHeaderBytes, 0);
    field[4] = 'm';
    field[5] = 'j';
    field[6] = 'p';
    field[7] = 'g';
    Put32(field, kQuantAt, uint32_t(field.size()));
    AppendSegment(field, quant);
    Put32(field, kHuffmanAt, uint32_t(field.size()));
    AppendSegment(field, huffman);
    Put32(field, kFrameAt, uint32_t(field.size()));
    AppendSegment(field, {frame});
    Put32(field, kScanAt, uint32_t(field.size()));
    AppendSegment(field, {scan});
    Put32(field, kDataAt, uint32_t(field.size()));
    scanEnd = at;
    return noErr;
}

void FinishFormatBField(std::vector<uint8_t> &field) {
    const size_t fieldSize = field.size();
    field.resize((fieldSize + kFieldAlignment - 1) / kFieldAlignment * kFieldAlignment, 0);
    Put32(field, kFieldSizeAt, uint32_t(fieldSize));
    Put32(field, kPaddedSizeAt, uint32_t(field.size()));
}

OSErr RepackJpegAsFormatB(const uint8_t *jpeg, size_t size, std::vector<uint8_t> &field) {
    size_t at = 0;
    if (OSErr err = BeginFormatBField(jpeg, size, field, at)) return err;

    // The entropy-coded data, unstuffed, up to the end of the image.
    field.reserve(field.size() + (size - at));
    bool ended = false;
    while (at < size) {
        const uint8_t byte = jpeg[at];
        if (byte != 0xFF) {
            field.push_back(byte);
            ++at;
            continue;
        }
        if (at + 1 >= size) return codecErr;
        const uint8_t next = jpeg[at + 1];
        if (next == 0x00) {  // a stuffed 0xFF
            field.push_back(0xFF);
            at += 2;
        } else if (next == 0xFF) {  // fill
            ++at;
        } else if (next == kEndOfImage) {
            ended = true;
            break;
        } else if (next >= kFirstRestart && next <= kLastRestart) {
            return codecErr;
        } else {
            return codecErr;  // a second scan or anything else
        }
    }
    if (!ended) return codecErr;
    FinishFormatBField(field);
    return noErr;
}

}  // namespace qtml
