// What the encoder chose for one macroblock: its kind, prediction, vector
// and quantised levels, everything its syntax needs.
#pragma once

#include "platform/qtml/svq3/motion_compensation.h"
#include "platform/qtml/svq3/tables.h"

#include <cstdint>

namespace qtml::svq3 {

enum class MacroblockKind {
    Skip,     // predicted pictures: the previous picture's pixels, no residual
    Inter,    // one vector for the whole 16x16
    Intra16,  // one 16x16 prediction with a separate DC transform
    Intra4,   // a prediction for each 4x4 block
};

// How an inter macroblock is split, each part with a vector of its own (the
// numbers follow the macroblock type); parts in the decoder's order, row by
// row.
enum Partition { k16x16 = 0, k8x16 = 1, k16x8 = 2, k8x8 = 3 };
struct Part {
    int x, y, width, height;  // pixels within the macroblock
};
inline int PartCount(Partition p) { return p == k16x16 ? 1 : p == k8x8 ? 4 : 2; }
inline Part PartOf(Partition p, int index) {
    switch (p) {
    case k8x16:
        return {8 * index, 0, 8, 16};
    case k16x8:
        return {0, 8 * index, 16, 8};
    case k8x8:
        return {8 * (index & 1), 8 * (index >> 1), 8, 8};
    case k16x16:
    default:
        return {0, 0, 16, 16};
    }
}

// What the encoder keeps of each coded macroblock for its neighbours.
struct MacroblockRecord {
    // The vector of each 8x8 quarter (top left, top right, bottom left,
    // bottom right); zero for skipped and intra macroblocks.
    Vector6 vectors[4];
    int8_t intra4[16] = {};  // intra 4x4 modes by block order, DC for other kinds
};

// The 16 luma blocks in the decoder's order (8x8 quarters in turn, each
// quarter's four blocks in turn): their column and row, in 4x4 blocks.
constexpr uint8_t kBlockX[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
constexpr uint8_t kBlockY[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
// The block of that order at column x, row y.
constexpr uint8_t BlockAt(int x, int y) { return uint8_t((y >> 1) * 8 + (x >> 1) * 4 + (y & 1) * 2 + (x & 1)); }

struct MacroblockChoice {
    MacroblockKind kind = MacroblockKind::Skip;
    // Inter: the split, the vectors' precision and each part's difference
    // from its prediction, in units of that precision.
    Partition partition = k16x16;
    Precision precision = Precision::Third;
    int dx[4] = {}, dy[4] = {};
    Vector6 vectors[4];  // the parts' vectors, for their neighbours
    // Intra 16x16 prediction; intra 4x4 modes (by block order) and their
    // eight code numbers (one per pair of blocks).
    int intra16 = kPred16Dc;
    int8_t intra4[16] = {};
    uint8_t modeCodes[8] = {};
    // Coded block pattern: bit i for the luma quarter i, chroma 0..2 in bits 4-5.
    int cbp = 0;
    // Levels, each block's at x + 4 * y: the intra 16x16 DC levels; the
    // luma blocks in block order (intra 16x16: without coefficient 0); each
    // chroma plane's DC levels and blocks (without coefficient 0).
    int16_t lumaDc[16] = {};
    int16_t luma[16][16] = {};
    int16_t chromaDc[2][4] = {};
    int16_t chroma[2][4][16] = {};
};

}  // namespace qtml::svq3
