#include "platform/qtml/svq3/macroblock_coder.h"

#include "platform/qtml/svq3/macroblock_pixels.h"
#include "platform/qtml/svq3/syntax.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace qtml::svq3 {

MacroblockCoder::MacroblockCoder() = default;

void MacroblockCoder::LoadNeighbours(const MacroblockContext &ctx, Pixels &p) const {
    // The row above (from the corner on when there is a left neighbour) and
    // the column to the left, as far as the picture has them.
    const int from = ctx.mbx > 0 ? -1 : 0;
    if (ctx.mby > 0) {
        std::memcpy(p.Y() - kLumaStride + from, ctx.pictureY - ctx.pictureStride + from,
                    size_t(16 - from));
        std::memcpy(p.Cb() - kChromaStride + from, ctx.pictureCb - ctx.pictureChromaStride + from,
                    size_t(8 - from));
        std::memcpy(p.Cr() - kChromaStride + from, ctx.pictureCr - ctx.pictureChromaStride + from,
                    size_t(8 - from));
    }
    if (ctx.mbx > 0) {
        for (int y = 0; y < 16; ++y) p.Y()[y * kLumaStride - 1] = ctx.pictureY[y * ctx.pictureStride - 1];
        for (int y = 0; y < 8; ++y) {
            p.Cb()[y * kChromaStride - 1] = ctx.pictureCb[y * ctx.pictureChromaStride - 1];
            p.Cr()[y * kChromaStride - 1] = ctx.pictureCr[y * ctx.pictureChromaStride - 1];
        }
    }
}

int64_t MacroblockCoder::CodeChroma(const MacroblockContext &ctx, Pixels &p,
                                    MacroblockChoice &choice, bool intra, int &bits) const {
    const Quantiser &q = *ctx.chroma;
    uint8_t *planes[2] = {p.Cb(), p.Cr()};
    const uint8_t *sources[2] = {ctx.sourceCb, ctx.sourceCr};
    uint8_t predicted[2][64];
    bool anyAc = false, anyDc = false;
    for (int plane = 0; plane < 2; ++plane) {
        Copy(predicted[plane], 8, planes[plane], kChromaStride, 8, 8);
        int32_t sums[4];
        for (int b = 0; b < 4; ++b) {
            const int ox = 4 * (b & 1), oy = 4 * (b >> 1);
            int16_t residual[16];
            sums[b] = Residual4x4(sources[plane] + oy * ctx.sourceChromaStride + ox,
                                  ctx.sourceChromaStride, predicted[plane] + oy * 8 + ox, 8, residual);
            anyAc |= QuantiseBlock(residual, q, intra, true, choice.chroma[plane][b]) > 0;
        }
        QuantiseChromaDc(sums, q, intra, choice.chromaDc[plane]);
        anyDc |= AnyLevel(choice.chromaDc[plane], 4);
    }

    // The cheapest of the patterns the levels allow: DC and AC, DC only, none.
    int16_t ac[2][4][16];
    std::memcpy(ac, choice.chroma, sizeof ac);
    int bestPattern = 0;
    int64_t bestCost = INT64_MAX, bestSse = 0;
    int bestBits = 0;
    uint8_t best[2][64], trial[2][64];
    for (int pattern = anyAc ? 2 : anyDc ? 1 : 0; pattern >= 0; --pattern) {
        BitCounter counter;
        int64_t sse = 0;
        for (int plane = 0; plane < 2; ++plane) {
            std::memcpy(trial[plane], predicted[plane], 64);
            if (pattern > 0) {
                int16_t dc[4];
                InverseChromaDc(choice.chromaDc[plane], dc);
                for (int b = 0; b < 4; ++b) {
                    int16_t block[16];
                    if (pattern == 2)
                        std::memcpy(block, ac[plane][b], sizeof block);
                    else
                        std::memset(block, 0, sizeof block);
                    block[0] = dc[b];
                    AddInverse(trial[plane] + 4 * (b >> 1) * 8 + 4 * (b & 1), 8, block, q.quantiser,
                               DcPath::Chroma);
                }
                PutChromaDc(counter, choice.chromaDc[plane]);
                if (pattern == 2)
                    for (int b = 0; b < 4; ++b) PutBlock(counter, ac[plane][b], BlockCode::Zigzag, 1);
            }
            sse += SquaredError(trial[plane], 8, sources[plane], ctx.sourceChromaStride, 8, 8);
        }
        const int64_t cost = Cost(ctx, sse, counter.bits);
        if (cost < bestCost) {
            bestCost = cost;
            bestPattern = pattern;
            bestSse = sse;
            bestBits = counter.bits;
            std::memcpy(best, trial, sizeof best);
        }
    }
    if (bestPattern < 2) std::memset(choice.chroma, 0, sizeof choice.chroma);
    if (bestPattern < 1) std::memset(choice.chromaDc, 0, sizeof choice.chromaDc);
    choice.cbp = (choice.cbp & 15) | (bestPattern << 4);
    for (int plane = 0; plane < 2; ++plane) Copy(planes[plane], kChromaStride, best[plane], 8, 8, 8);
    bits = bestBits;
    return bestSse;
}

void MacroblockCoder::Keep(Candidate &best, Candidate &trial) {
    if (trial.cost >= best.cost) return;
    best.choice = trial.choice;
    best.cost = trial.cost;
    std::swap(best.pixels, trial.pixels);
}

void MacroblockCoder::Code(const MacroblockContext &ctx, MacroblockChoice &choice,
                           MacroblockRecord &record) {
    Candidate best;
    best.cost = INT64_MAX;
    best.pixels = &buffers_[0];
    trial_.pixels = &buffers_[1];
    LoadNeighbours(ctx, buffers_[0]);
    LoadNeighbours(ctx, buffers_[1]);
    CodeIntraChroma(ctx);

    if (!ctx.keyPicture) {
        TrySkip(ctx, best);
        const InterMotion whole = Search16x16(ctx);
        TryInter(ctx, whole, best);
        // A split is coded out only when its motion alone beats the whole
        // macroblock's.
        InterMotion split;
        split.cost = INT64_MAX;
        for (Partition partition : {k8x8, k16x8, k8x16}) {
            const InterMotion parts = SearchParts(ctx, partition, whole);
            if (parts.cost < split.cost) split = parts;
        }
        if (split.cost < whole.cost + ctx.motionLambda * UeBits(1)) TryInter(ctx, split, best);
    }
    // In predicted pictures intra prediction is tried only where skipping
    // is not best, and intra 4x4 only where intra 16x16 comes near the inter
    // cost (trying both everywhere bought 0.2% of size on the test sources,
    // for half as much time again).
    const int64_t interCost = best.cost;
    if (ctx.keyPicture || best.choice.kind != MacroblockKind::Skip) {
        const int64_t intra16Cost = TryIntra16(ctx, best);
        if (ctx.keyPicture || intra16Cost / 13 < interCost / 10) TryIntra4(ctx, best);
    }

    Pixels &p = *best.pixels;
    Copy(ctx.pictureY, ctx.pictureStride, p.Y(), kLumaStride, 16, 16);
    Copy(ctx.pictureCb, ctx.pictureChromaStride, p.Cb(), kChromaStride, 8, 8);
    Copy(ctx.pictureCr, ctx.pictureChromaStride, p.Cr(), kChromaStride, 8, 8);
    choice = best.choice;
    for (Vector6 &v : record.vectors) v = Vector6{};
    if (choice.kind == MacroblockKind::Inter) {
        for (int i = 0; i < PartCount(choice.partition); ++i) {
            const Part part = PartOf(choice.partition, i);
            for (int q = 0; q < 4; ++q) {
                const int qx = 8 * (q & 1), qy = 8 * (q >> 1);
                if (qx >= part.x && qx < part.x + part.width && qy >= part.y &&
                    qy < part.y + part.height)
                    record.vectors[q] = choice.vectors[i];
            }
        }
    }
    for (int k = 0; k < 16; ++k)
        record.intra4[k] = choice.kind == MacroblockKind::Intra4 ? choice.intra4[k] : int8_t(kDc);
}

}  // namespace qtml::svq3
