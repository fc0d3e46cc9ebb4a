/*
 * Walks the marker segments in file order up to SOS, noting byte ranges of the caller's buffer for
 * those to be copied later, then splits what follows at the restart markers. The frame header and
 * the tables must come before the scan header, which is checked against both; the MCU count
 * follows from the frame's size and sampling. That count and the restart interval give the number
 * of segments the picture must have. The result is filled in along the way, so a false return
 * leaves it partly written.
 */
#include "platform/qtml/compression/jpeg/jpeg_picture_parse.h"

#include <algorithm>
#include <cstring>

namespace qtml {
namespace jpegscan {
namespace {

uint32_t Be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

struct FrameComponent {
    uint8_t id, h, v;
};

// One DHT segment may hold several tables back to back, so this loops until the length is used up
// exactly. A later table for the same slot replaces the earlier one.
bool ParseHuffmanTables(const uint8_t *p, size_t length, ParsedPicture &picture) {
    while (length > 0) {
        if (length < 17) return false;
        const int tableClass = p[0] >> 4, id = p[0] & 15;
        if (tableClass > 1 || id > 1) return false;
        JpegHuffmanTable table;
        size_t total = 0;
        for (int n = 1; n <= 16; ++n) total += table.counts[size_t(n)] = p[n];
        // Checked before the symbols are read: it keeps the copy inside the segment and the
        // unsigned length from wrapping below zero.
        if (total > 256 || 17 + total > length) return false;
        table.symbols.assign(p + 17, p + 17 + total);
        // AC tables have class 1, so AC table 1 lands in slot 3, the same slot the scan header
        // reaches as 2 + id.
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
        // Only slots marked here are built, fitted and written later; a table that is defined but
        // not referenced is dropped.
        picture.usedTable[size_t(sc.dcSlot)] = picture.usedTable[size_t(sc.acSlot)] = true;
        if (count > 1) {
            sc.blocksWide = fc->h;
            sc.blocksHigh = fc->v;
        } else {  // one component alone: an MCU is one of its blocks
            // With a single component hMax equals its own h, so the sampling factors cancel and w
            // is the picture's width; 17 pixels then take (17 + 7) / 8 = 3 blocks.
            const int64_t w = (int64_t(width) * fc->h + hMax - 1) / hMax;
            const int64_t h = (int64_t(height) * fc->v + vMax - 1) / vMax;
            picture.mcus = ((w + 7) / 8) * ((h + 7) / 8);
        }
        picture.scan.push_back(sc);
    }
    // An MCU covers 8 * hMax by 8 * vMax pixels, and partial ones at the edges count whole: with
    // 2x2 sampling, 100x50 pixels give 7 * 4 = 28 MCUs.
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
        // A 0xFF data byte is followed by a stuffed zero, so this pair belongs to the segment and
        // the search goes on after it.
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
        // EOI has to be the last two bytes; trailing data or any other marker, such as a second
        // scan's, rejects the picture.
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
        // The length field counts its own two bytes but not the marker's, hence the minimum of 2
        // and the 2 added to reach the end.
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
    // With 28 MCUs and an interval of 7 there must be 4 segments; without an interval, a single
    // restart marker already makes one too many.
    return int64_t(picture.segments.size()) == expected;
}

}  // namespace jpegscan
}  // namespace qtml
