// The code tables of Sorenson Video 3, entered as data (facts of the
// format), and what the encoder derives from them.
#pragma once

#include <cstdint>

namespace qtml::svq3 {

constexpr int kQuantisers = 32;

// Dequantisation multiplier of each quantiser (its step doubles every six).
extern const uint32_t kDequant[kQuantisers];
// The quantiser of the chroma blocks for each luma quantiser.
extern const uint8_t kChromaQuantiser[kQuantisers];

// Orders of the 16 coefficients of a 4x4 block, as positions x + 4 * y
// (x the horizontal frequency): the zigzag order, and the two-part order of
// intra 4x4 blocks coded below quantiser 24.
extern const uint8_t kZigzag[16];
extern const uint8_t kDualScan[16];
// Intra 4x4 blocks use the dual order below this quantiser.
constexpr int kDualScanBelow = 24;

// How a block's coefficients are coded.
enum class BlockCode {
    Zigzag,    // inter, intra 16x16 and chroma AC, intra 4x4 from quantiser 24 on
    Dual,      // intra 4x4 below quantiser 24: two halves of eight
    ChromaDc,  // the four DC coefficients of a chroma plane
};

// The code number (before the sign) of a run of zeros and a level >= 1.
// Runs: up to 15 (Zigzag), 7 (Dual, within a half) or 3 (ChromaDc).
uint32_t RunLevelCode(BlockCode code, int run, int level);

// Coded block pattern (4 luma bits, chroma 0..2 in bits 4-5) to its code
// number, for intra 4x4 and for inter macroblocks.
uint8_t Intra4x4CbpCode(int cbp);
uint8_t InterCbpCode(int cbp);

// Intra 4x4 prediction modes of the format (H.264's first five).
enum Intra4Mode : int8_t {
    kVertical = 0,
    kHorizontal = 1,
    kDc = 2,
    kDiagonalDownLeft = 3,
    kDiagonalDownRight = 4,
};
constexpr int kIntra4Modes = 5;
constexpr int kNoMode = -1;

// The modes a block may take, most likely first, given the modes of the
// blocks above and to the left (kNoMode when outside the picture).
const int8_t *ModesByRank(int top, int left);
// The rank of `mode` in that order, or -1 when the context does not allow it.
int RankOf(int top, int left, int mode);
// Two horizontally neighbouring blocks share one code number: the ranks of
// the pair to it, and back.
int RankPairCode(int firstRank, int secondRank);

// Intra 16x16 prediction and its place in the macroblock type: the type
// offset (1..24) of a prediction with or without luma AC and with chroma
// pattern 0..2.
enum Intra16Mode { kPred16Dc = 0, kPred16Vertical = 1, kPred16Horizontal = 2, kPred16Plane = 3 };
inline int Intra16TypeOffset(int mode, bool lumaAc, int chroma) {
    return 1 + mode + 4 * chroma + (lumaAc ? 12 : 0);
}

}  // namespace qtml::svq3
