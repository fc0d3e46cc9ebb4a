// The syntax of a macroblock and its coefficient blocks, written to any
// sink with PutBits/PutUe/PutSe: a BitWriter, or a BitCounter for costs.
#pragma once

#include "platform/qtml/svq3/bit_writer.h"
#include "platform/qtml/svq3/macroblock.h"
#include "platform/qtml/svq3/tables.h"

#include <cstdint>

namespace qtml::svq3 {

// Counts what would be written.
struct BitCounter {
    int bits = 0;
    void PutBits(int count, uint32_t) { bits += count; }
    void PutUe(uint32_t v) { bits += UeBits(v); }
    void PutSe(int v) { bits += SeBits(v); }
};

// A coefficient: its run-and-level code number, odd for a positive level.
template <typename Out>
inline void PutLevel(Out &out, BlockCode code, int run, int level) {
    const uint32_t number = RunLevelCode(code, run, level < 0 ? -level : level);
    out.PutUe(level > 0 ? 2 * number - 1 : 2 * number);
}

// The levels at positions scan[from .. to) as (run, level) codes, then 0.
template <typename Out>
inline void PutRuns(Out &out, const int16_t levels[16], const uint8_t *scan, int from, int to,
                    BlockCode code) {
    int run = 0;
    for (int i = from; i < to; ++i) {
        const int level = levels[scan[i]];
        if (level == 0) {
            ++run;
            continue;
        }
        PutLevel(out, code, run, level);
        run = 0;
    }
    out.PutUe(0);
}

// A 4x4 block (levels at x + 4 * y) from coefficient `start` on.
template <typename Out>
inline void PutBlock(Out &out, const int16_t levels[16], BlockCode code, int start = 0) {
    if (code == BlockCode::Dual) {
        PutRuns(out, levels, kDualScan, 0, 8, code);
        PutRuns(out, levels, kDualScan, 8, 16, code);
    } else {
        PutRuns(out, levels, kZigzag, start, 16, code);
    }
}

// The four DC levels of a chroma plane, in their own order.
template <typename Out>
inline void PutChromaDc(Out &out, const int16_t levels[4]) {
    static constexpr uint8_t kInOrder[16] = {0, 1, 2, 3};
    PutRuns(out, levels, kInOrder, 0, 4, BlockCode::ChromaDc);
}

template <typename Out>
inline void PutChroma(Out &out, const MacroblockChoice &mb) {
    if (!(mb.cbp & 0x30)) return;
    PutChromaDc(out, mb.chromaDc[0]);
    PutChromaDc(out, mb.chromaDc[1]);
    if (!(mb.cbp & 0x20)) return;
    for (int plane = 0; plane < 2; ++plane)
        for (int b = 0; b < 4; ++b) PutBlock(out, mb.chroma[plane][b], BlockCode::Zigzag, 1);
}

// Luma blocks of the coded 8x8 quarters, in block order.
template <typename Out>
inline void PutLumaQuarters(Out &out, const MacroblockChoice &mb, BlockCode code) {
    for (int quarter = 0; quarter < 4; ++quarter) {
        if (!(mb.cbp & (1 << quarter))) continue;
        for (int b = 0; b < 4; ++b) PutBlock(out, mb.luma[4 * quarter + b], code);
    }
}

// Block code of intra 4x4 blocks at a quantiser.
inline BlockCode Intra4Code(int quantiser) {
    return quantiser < kDualScanBelow ? BlockCode::Dual : BlockCode::Zigzag;
}

// The macroblock type number and everything after it. `keyPicture`: intra
// types count from 0; in predicted pictures they follow the eight inter ones.
template <typename Out>
void PutMacroblock(Out &out, const MacroblockChoice &mb, bool keyPicture, int quantiser) {
    const uint32_t intraBase = keyPicture ? 0 : 8;
    switch (mb.kind) {
    case MacroblockKind::Skip:
        out.PutUe(0);
        return;
    case MacroblockKind::Inter:
        out.PutUe(1 + uint32_t(mb.partition));
        // Third-pel "0", half-pel "10", whole-pel "11".
        if (mb.precision == Precision::Third)
            out.PutBits(1, 0);
        else
            out.PutBits(2, mb.precision == Precision::Half ? 2 : 3);
        for (int part = 0; part < PartCount(mb.partition); ++part) {
            out.PutSe(mb.dy[part]);
            out.PutSe(mb.dx[part]);
        }
        out.PutUe(InterCbpCode(mb.cbp));
        PutLumaQuarters(out, mb, BlockCode::Zigzag);
        PutChroma(out, mb);
        return;
    case MacroblockKind::Intra4:
        out.PutUe(intraBase);
        for (int pair = 0; pair < 8; ++pair) out.PutUe(mb.modeCodes[pair]);
        out.PutUe(Intra4x4CbpCode(mb.cbp));
        PutLumaQuarters(out, mb, Intra4Code(quantiser));
        PutChroma(out, mb);
        return;
    case MacroblockKind::Intra16:
        out.PutUe(intraBase + uint32_t(Intra16TypeOffset(mb.intra16, mb.cbp & 15, mb.cbp >> 4)));
        out.PutSe(0);  // the quantiser stays
        PutBlock(out, mb.lumaDc, BlockCode::Zigzag, 0);
        if (mb.cbp & 15) {
            // All 16 blocks, row by row.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) PutBlock(out, mb.luma[BlockAt(x, y)], BlockCode::Zigzag, 1);
        }
        PutChroma(out, mb);
        return;
    }
}

}  // namespace qtml::svq3
