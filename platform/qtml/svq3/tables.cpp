#include "platform/qtml/svq3/tables.h"

#include <array>
#include <cstddef>

namespace qtml::svq3 {

const uint32_t kDequant[kQuantisers] = {
    3881,  4351,  4890,  5481,  6154,  6914,  7761,   8718,   9781,   10987,  12339,
    13828, 15523, 17435, 19561, 21873, 24552, 27656,  30847,  34870,  38807,  43747,
    49103, 54683, 61694, 68745, 77615, 89113, 100253, 109366, 126635, 141533,
};

const uint8_t kChromaQuantiser[kQuantisers] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25,
};

const uint8_t kZigzag[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
const uint8_t kDualScan[16] = {0, 1, 2, 6, 10, 3, 7, 11, 4, 8, 5, 9, 12, 13, 14, 15};

namespace {

struct RunLevel {
    uint8_t run, level;
};

// Code numbers 1..15 of the two coefficient tables (0 ends a block).
constexpr RunLevel kInterCodes[16] = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {3, 1},
                                      {4, 1}, {5, 1}, {0, 3}, {1, 2}, {2, 2}, {6, 1},
                                      {7, 1}, {8, 1}, {9, 1}, {0, 4}};
constexpr RunLevel kIntraCodes[16] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {2, 1}, {0, 3},
                                      {0, 4}, {0, 5}, {3, 1}, {4, 1}, {1, 2}, {1, 3},
                                      {0, 6}, {0, 7}, {0, 8}, {0, 9}};

// Past the tables a code number holds the run in its low bits and the level
// above them, less an offset that depends on the run.
int InterLevelOffset(int run) { return run == 0 ? 4 : run < 3 ? 2 : run < 10 ? 1 : 0; }
int IntraLevelOffset(int run) { return run == 0 ? 8 : run < 2 ? 2 : run < 5 ? 0 : -1; }

// Code numbers of the table entries by run and level; 0 where the table has
// none.
struct TableCodes {
    uint8_t inter[16][5] = {};
    uint8_t intra[8][10] = {};
    TableCodes() {
        for (uint8_t c = 1; c < 16; ++c) {
            inter[kInterCodes[c].run][kInterCodes[c].level] = c;
            intra[kIntraCodes[c].run][kIntraCodes[c].level] = c;
        }
    }
};
const TableCodes kTableCodes;

// Coded block pattern by code number, for intra 4x4 and inter macroblocks.
constexpr uint8_t kIntra4x4Cbp[48] = {
    47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
    16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
    8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41,
};
constexpr uint8_t kInterCbp[48] = {
    0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
    14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
    17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41,
};

std::array<uint8_t, 48> Invert(const uint8_t (&codes)[48]) {
    std::array<uint8_t, 48> inverse{};
    for (uint8_t c = 0; c < 48; ++c) inverse[codes[c]] = c;
    return inverse;
}
const std::array<uint8_t, 48> kIntra4x4CbpCodes = Invert(kIntra4x4Cbp);
const std::array<uint8_t, 48> kInterCbpCodes = Invert(kInterCbp);

// Intra 4x4 modes in order of rank, by the mode above and the mode to the
// left (each plus one, so that 0 is "outside the picture").
constexpr int8_t kModesByRank[6][6][5] = {
    {{2, -1, -1, -1, -1}, {2, 1, -1, -1, -1}, {1, 2, -1, -1, -1},
     {2, 1, -1, -1, -1}, {1, 2, -1, -1, -1}, {1, 2, -1, -1, -1}},
    {{0, 2, -1, -1, -1}, {0, 2, 1, 4, 3}, {0, 1, 2, 4, 3},
     {0, 2, 1, 4, 3}, {2, 0, 1, 3, 4}, {0, 4, 2, 1, 3}},
    {{2, 0, -1, -1, -1}, {2, 1, 0, 4, 3}, {1, 2, 4, 0, 3},
     {2, 1, 0, 4, 3}, {2, 1, 4, 3, 0}, {1, 2, 4, 0, 3}},
    {{2, 0, -1, -1, -1}, {2, 0, 1, 4, 3}, {1, 2, 0, 4, 3},
     {2, 1, 0, 4, 3}, {2, 1, 3, 4, 0}, {2, 4, 1, 0, 3}},
    {{0, 2, -1, -1, -1}, {0, 2, 1, 3, 4}, {1, 2, 3, 0, 4},
     {2, 0, 1, 3, 4}, {2, 1, 3, 0, 4}, {2, 0, 4, 3, 1}},
    {{0, 2, -1, -1, -1}, {0, 2, 4, 1, 3}, {1, 4, 2, 0, 3},
     {4, 2, 0, 1, 3}, {2, 0, 1, 4, 3}, {4, 2, 1, 0, 3}},
};

// The ranks of a pair of neighbouring blocks by code number.
constexpr RunLevel kRankPairs[25] = {
    {0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 2},
    {0, 3}, {0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {4, 1}, {3, 2}, {2, 3},
    {1, 4}, {2, 4}, {3, 3}, {4, 2}, {4, 3}, {3, 4}, {4, 4},
};

struct RankPairs {
    uint8_t code[5][5] = {};
    RankPairs() {
        for (uint8_t c = 0; c < 25; ++c) code[kRankPairs[c].run][kRankPairs[c].level] = c;
    }
};
const RankPairs kRankPairCodes;

}  // namespace

uint32_t RunLevelCode(BlockCode code, int run, int level) {
    switch (code) {
    case BlockCode::ChromaDc:
        if (run == 0 && level <= 2) return uint32_t(level);
        if (run == 1 && level == 1) return 3;
        return uint32_t(4 * (level - (run == 0 ? 2 : run == 1 ? 1 : 0)) + run);
    case BlockCode::Dual:
        if (level < 10 && kTableCodes.intra[run][level]) return kTableCodes.intra[run][level];
        return uint32_t(((level - IntraLevelOffset(run)) << 3) | run);
    case BlockCode::Zigzag:
    default:
        if (level < 5 && kTableCodes.inter[run][level]) return kTableCodes.inter[run][level];
        return uint32_t(((level - InterLevelOffset(run)) << 4) | run);
    }
}

uint8_t Intra4x4CbpCode(int cbp) { return kIntra4x4CbpCodes[size_t(cbp)]; }
uint8_t InterCbpCode(int cbp) { return kInterCbpCodes[size_t(cbp)]; }

const int8_t *ModesByRank(int top, int left) { return kModesByRank[top + 1][left + 1]; }

int RankOf(int top, int left, int mode) {
    const int8_t *modes = ModesByRank(top, left);
    for (int r = 0; r < kIntra4Modes; ++r)
        if (modes[r] == mode) return r;
    return -1;
}

int RankPairCode(int firstRank, int secondRank) {
    return kRankPairCodes.code[firstRank][secondRank];
}

}  // namespace qtml::svq3
