// The macroblock coder's intra candidates: 16x16 predictions with their DC
// transform, 4x4 predictions block by block, and the chroma they share.
#include "platform/qtml/svq3/intra_prediction.h"
#include "platform/qtml/svq3/macroblock_coder.h"
#include "platform/qtml/svq3/macroblock_pixels.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qtml::svq3 {

void MacroblockCoder::CodeIntraChroma(const MacroblockContext &ctx) {
    Pixels &p = intraChroma_;
    LoadNeighbours(ctx, p);
    const Neighbours n{ctx.mby > 0, ctx.mbx > 0};
    PredictChromaDc(p.Cb(), kChromaStride, n);
    PredictChromaDc(p.Cr(), kChromaStride, n);
    intraChromaChoice_.cbp = 0;
    int bits = 0;
    intraChromaSse_ = CodeChroma(ctx, p, intraChromaChoice_, true, bits);
}

int64_t MacroblockCoder::TryIntra16(const MacroblockContext &ctx, Candidate &best) {
    const Quantiser &q = *ctx.luma;
    int64_t cheapest = INT64_MAX;
    const Neighbours n{ctx.mby > 0, ctx.mbx > 0};
    for (int mode = kPred16Dc; mode <= kPred16Plane; ++mode) {
        if ((mode == kPred16Vertical || mode == kPred16Plane) && !n.top) continue;
        if ((mode == kPred16Horizontal || mode == kPred16Plane) && !n.left) continue;
        MacroblockChoice &c = trial_.choice;
        c.kind = MacroblockKind::Intra16;
        c.intra16 = mode;
        uint8_t *predictedAt = trial_.pixels->Y();
        Predict16x16(predictedAt, kLumaStride, mode, n);
        int32_t sums[16];
        bool anyAc = false;
        for (int k = 0; k < 16; ++k) {
            const int ox = 4 * kBlockX[k], oy = 4 * kBlockY[k];
            int16_t residual[16];
            sums[kBlockX[k] + 4 * kBlockY[k]] =
                Residual4x4(ctx.sourceY + oy * ctx.sourceStride + ox, ctx.sourceStride,
                            predictedAt + oy * kLumaStride + ox, kLumaStride, residual);
            anyAc |= QuantiseBlock(residual, q, true, true, c.luma[k]) > 0;
        }
        QuantiseLumaDc(sums, q, c.lumaDc);
        int16_t dc[16];
        InverseLumaDc(c.lumaDc, q.quantiser, dc);
        c.cbp = intraChromaChoice_.cbp & 0x30;
        std::memcpy(c.chromaDc, intraChromaChoice_.chromaDc, sizeof c.chromaDc);
        std::memcpy(c.chroma, intraChromaChoice_.chroma, sizeof c.chroma);

        // With the AC levels, and if there are some, without.
        uint8_t predicted[256];
        Copy(predicted, 16, predictedAt, kLumaStride, 16, 16);
        int16_t ac[16][16];
        std::memcpy(ac, c.luma, sizeof ac);
        for (int withAc = anyAc ? 1 : 0; withAc >= 0; --withAc) {
            if (!withAc) std::memset(c.luma, 0, sizeof c.luma);
            c.cbp = (c.cbp & 0x30) | (withAc ? 15 : 0);
            // A kept candidate takes the trial's pixels: each pass fills the
            // trial's own.
            Pixels &p = *trial_.pixels;
            Copy(p.Y(), kLumaStride, predicted, 16, 16, 16);
            for (int k = 0; k < 16; ++k) {
                int16_t block[16];
                std::memcpy(block, c.luma[k], sizeof block);
                block[0] = dc[kBlockX[k] + 4 * kBlockY[k]];
                AddInverse(p.Y() + 4 * kBlockY[k] * kLumaStride + 4 * kBlockX[k], kLumaStride, block,
                           q.quantiser, DcPath::Luma16);
            }
            Copy(p.Cb(), kChromaStride, intraChroma_.Cb(), kChromaStride, 8, 8);
            Copy(p.Cr(), kChromaStride, intraChroma_.Cr(), kChromaStride, 8, 8);
            const int64_t sse =
                SquaredError(p.Y(), kLumaStride, ctx.sourceY, ctx.sourceStride, 16, 16) + intraChromaSse_;
            trial_.cost = Cost(ctx, sse, CountBits(c, ctx.keyPicture, q.quantiser));
            cheapest = std::min(cheapest, trial_.cost);
            Keep(best, trial_);
            if (withAc) std::memcpy(c.luma, ac, sizeof ac);
        }
    }
    return cheapest;
}

void MacroblockCoder::TryIntra4(const MacroblockContext &ctx, Candidate &best) {
    const Quantiser &q = *ctx.luma;
    const BlockCode code = Intra4Code(q.quantiser);
    Pixels &p = *trial_.pixels;
    MacroblockChoice &c = trial_.choice;
    c.kind = MacroblockKind::Intra4;
    int ranks[16];
    int64_t sse = 0;
    for (int k = 0; k < 16; ++k) {
        const int bx = kBlockX[k], by = kBlockY[k];
        uint8_t *dst = p.Y() + 4 * by * kLumaStride + 4 * bx;
        const uint8_t *src = ctx.sourceY + 4 * by * ctx.sourceStride + 4 * bx;
        const int top = by > 0 ? c.intra4[BlockAt(bx, by - 1)]
                               : ctx.top ? ctx.top->intra4[BlockAt(bx, 3)] : kNoMode;
        const int left = bx > 0 ? c.intra4[BlockAt(bx - 1, by)]
                                : ctx.left ? ctx.left->intra4[BlockAt(3, by)] : kNoMode;
        const Neighbours n{top != kNoMode, left != kNoMode};
        const int8_t *modes = ModesByRank(top, left);
        const int pairRank = (k & 1) ? ranks[k - 1] : 0;
        const int pairBase = (k & 1) ? UeBits(uint32_t(RankPairCode(pairRank, 0))) : 0;

        int64_t bestCost = INT64_MAX, bestSse = 0;
        int bestRank = 0;
        uint8_t bestPixels[16];
        int16_t bestLevels[16];
        for (int rank = 0; rank < kIntra4Modes && modes[rank] != kNoMode; ++rank) {
            Predict4x4(dst, kLumaStride, modes[rank], n);
            int16_t residual[16], levels[16];
            Residual4x4(src, ctx.sourceStride, dst, kLumaStride, residual);
            const bool coded = QuantiseBlock(residual, q, true, false, levels) > 0;
            uint8_t pixels[16];
            Copy(pixels, 4, dst, kLumaStride, 4, 4);
            BitCounter counter;
            if (coded) {
                int16_t block[16];
                std::memcpy(block, levels, sizeof block);
                AddInverse(pixels, 4, block, q.quantiser, DcPath::InBlock);
                PutBlock(counter, levels, code);
            }
            const int modeBits = (k & 1) ? UeBits(uint32_t(RankPairCode(pairRank, rank))) - pairBase
                                         : UeBits(uint32_t(RankPairCode(rank, 0)));
            const int64_t blockSse = SquaredError(pixels, 4, src, ctx.sourceStride, 4, 4);
            const int64_t cost = Cost(ctx, blockSse, counter.bits + modeBits);
            if (cost < bestCost) {
                bestCost = cost;
                bestSse = blockSse;
                bestRank = rank;
                std::memcpy(bestPixels, pixels, sizeof bestPixels);
                std::memcpy(bestLevels, levels, sizeof bestLevels);
            }
        }
        Copy(dst, kLumaStride, bestPixels, 4, 4, 4);
        std::memcpy(c.luma[k], bestLevels, sizeof bestLevels);
        c.intra4[k] = modes[bestRank];
        ranks[k] = bestRank;
        sse += bestSse;
    }
    c.cbp = intraChromaChoice_.cbp & 0x30;
    for (int quarter = 0; quarter < 4; ++quarter)
        if (AnyLevel(&c.luma[4 * quarter][0], 64)) c.cbp |= 1 << quarter;
    for (int pair = 0; pair < 8; ++pair)
        c.modeCodes[pair] = uint8_t(RankPairCode(ranks[2 * pair], ranks[2 * pair + 1]));
    std::memcpy(c.chromaDc, intraChromaChoice_.chromaDc, sizeof c.chromaDc);
    std::memcpy(c.chroma, intraChromaChoice_.chroma, sizeof c.chroma);
    Copy(p.Cb(), kChromaStride, intraChroma_.Cb(), kChromaStride, 8, 8);
    Copy(p.Cr(), kChromaStride, intraChroma_.Cr(), kChromaStride, 8, 8);
    trial_.cost = Cost(ctx, sse + intraChromaSse_, CountBits(c, ctx.keyPicture, q.quantiser));
    Keep(best, trial_);
}

}  // namespace qtml::svq3
