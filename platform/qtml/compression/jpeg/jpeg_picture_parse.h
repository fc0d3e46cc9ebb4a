// A baseline JPEG picture taken apart at its markers, as far as its
// entropy-coded segments: the marker segments kept as they stand, the
// Huffman tables, the scan's components and where each segment between
// restart markers lies. Nothing is decoded.
#pragma once

#include "platform/qtml/compression/jpeg/jpeg_huffman_codes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qtml {
namespace jpegscan {

// JPEG markers (the byte after 0xFF).
constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOF0 = 0xC0, kSOF1 = 0xC1, kDHT = 0xC4,
                  kDAC = 0xCC, kSOS = 0xDA, kDRI = 0xDD, kRST0 = 0xD0, kRST7 = 0xD7;

// Tables are kept by slot: DC 0, DC 1, AC 0, AC 1 (baseline has no others).
constexpr int kSlots = 4;
// Components whose DC values are followed across segments.
constexpr size_t kMaxTrackedComponents = 4;

struct ScanComponent {
    int blocksWide = 1, blocksHigh = 1;  // blocks of this component in one MCU
    int dcSlot = 0, acSlot = 2;
};

struct ParsedPicture {
    std::vector<std::pair<size_t, size_t>> kept;  // marker segments before SOS, DHT left out
    std::pair<size_t, size_t> scanHeader;
    std::array<JpegHuffmanTable, kSlots> tables;
    std::array<bool, kSlots> haveTable{};
    std::array<bool, kSlots> usedTable{};
    std::vector<ScanComponent> scan;
    int64_t mcus = 0;
    int64_t restartInterval = 0;
    std::vector<std::pair<size_t, size_t>> segments;  // entropy-coded data between markers
    std::vector<uint8_t> restartMarkers;              // the marker after each but the last
};

// Takes a picture apart as far as its entropy-coded segments; false for
// anything but one whole sequential baseline Huffman scan.
bool ParsePicture(const uint8_t *jpeg, size_t size, ParsedPicture &picture);

}  // namespace jpegscan
}  // namespace qtml
