#include "platform/qtml/svq3/macroblock_coder.h"

#include "platform/qtml/svq3/intra_prediction.h"
#include "platform/qtml/svq3/syntax.h"
#include "platform/qtml/svq3/vector_prediction.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace qtml::svq3 {
namespace {

int64_t SquaredError(const uint8_t *a, int aStride, const uint8_t *b, int bStride, int width,
                     int height) {
    int64_t sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d = a[y * aStride + x] - b[y * bStride + x];
            sum += d * d;
        }
    return sum;
}

// Residual of a 4x4 block, and the sum of its 16 values.
int32_t Residual4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride,
                    int16_t residual[16]) {
    int32_t sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            residual[4 * y + x] = int16_t(src[y * srcStride + x] - pred[y * predStride + x]);
            sum += residual[4 * y + x];
        }
    return sum;
}

bool AnyLevel(const int16_t *levels, int count) {
    for (int i = 0; i < count; ++i)
        if (levels[i]) return true;
    return false;
}

void Copy(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width, int height) {
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, size_t(width));
}

template <typename Choice>
int CountBits(const Choice &choice, bool keyPicture, int quantiser) {
    BitCounter counter;
    PutMacroblock(counter, choice, keyPicture, quantiser);
    return counter.bits;
}

}  // namespace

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

void MacroblockCoder::Keep(Candidate &best, Candidate &trial) {
    if (trial.cost >= best.cost) return;
    best.choice = trial.choice;
    best.cost = trial.cost;
    std::swap(best.pixels, trial.pixels);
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

void MacroblockCoder::TrySkip(const MacroblockContext &ctx, Candidate &best) {
    Pixels &p = *trial_.pixels;
    MacroblockChoice &c = trial_.choice;
    c.kind = MacroblockKind::Skip;
    c.cbp = 0;
    PredictBlock(*ctx.reference, 16 * ctx.mbx, 16 * ctx.mby, 16, 16, Precision::Whole, 0, 0, p.Y(),
                 kLumaStride, p.Cb(), p.Cr(), kChromaStride);
    const int64_t sse = SquaredError(p.Y(), kLumaStride, ctx.sourceY, ctx.sourceStride, 16, 16) +
                        SquaredError(p.Cb(), kChromaStride, ctx.sourceCb, ctx.sourceChromaStride, 8, 8) +
                        SquaredError(p.Cr(), kChromaStride, ctx.sourceCr, ctx.sourceChromaStride, 8, 8);
    trial_.cost = Cost(ctx, sse, 1);
    Keep(best, trial_);
}

MacroblockCoder::InterMotion MacroblockCoder::Search16x16(const MacroblockContext &ctx) const {
    const Part whole = PartOf(k16x16, 0);
    const VectorNeighbourhood around(ctx.left, ctx.top, ctx.topRight, ctx.topLeft);
    MotionSearch search;
    search.source = ctx.sourceY;
    search.sourceStride = ctx.sourceStride;
    search.reference = ctx.reference;
    search.x = 16 * ctx.mbx;
    search.y = 16 * ctx.mby;
    search.prediction =
        ClipPrediction(around.Predict(whole), search.x, search.y, whole, ctx.width, ctx.height);
    search.starts = ctx.starts;
    search.startCount = ctx.startCount;
    search.lambda = ctx.motionLambda;
    const MotionResult found = SearchMotion(search);
    InterMotion motion;
    motion.partition = k16x16;
    motion.precision = found.precision;
    motion.mx[0] = found.mx;
    motion.my[0] = found.my;
    motion.prediction[0] = search.prediction;
    motion.cost = found.cost;
    return motion;
}

MacroblockCoder::InterMotion MacroblockCoder::SearchParts(const MacroblockContext &ctx,
                                                          Partition partition,
                                                          const InterMotion &whole) const {
    VectorNeighbourhood around(ctx.left, ctx.top, ctx.topRight, ctx.topLeft);
    const int unit = SixthsPerUnit(whole.precision);
    const Vector6 wholeVector{unit * whole.mx[0], unit * whole.my[0]};
    InterMotion motion;
    motion.partition = partition;
    motion.precision = Precision::Third;
    // The split's own macroblock type and third-pel prefix.
    motion.cost = ctx.motionLambda * (UeBits(1 + uint32_t(partition)) + 1);
    for (int i = 0; i < PartCount(partition); ++i) {
        const Part part = PartOf(partition, i);
        MotionSearch search;
        search.source = ctx.sourceY + part.y * ctx.sourceStride + part.x;
        search.sourceStride = ctx.sourceStride;
        search.reference = ctx.reference;
        search.x = 16 * ctx.mbx + part.x;
        search.y = 16 * ctx.mby + part.y;
        search.width = part.width;
        search.height = part.height;
        search.prediction =
            ClipPrediction(around.Predict(part), search.x, search.y, part, ctx.width, ctx.height);
        search.starts = &wholeVector;
        search.startCount = 1;
        search.lambda = ctx.motionLambda;
        search.fullRange = 2;
        search.diamonds = false;
        search.only = Precision::Third;
        const MotionResult found = SearchMotion(search);
        motion.mx[i] = found.mx;
        motion.my[i] = found.my;
        motion.prediction[i] = search.prediction;
        // The search counts the prefix for each part: once is the split's.
        motion.cost += found.cost - ctx.motionLambda;
        around.Set(part, Vector6{2 * found.mx, 2 * found.my});
    }
    return motion;
}

void MacroblockCoder::TryInter(const MacroblockContext &ctx, const InterMotion &motion,
                               Candidate &best) {
    const Quantiser &q = *ctx.luma;
    Pixels &p = *trial_.pixels;
    MacroblockChoice &c = trial_.choice;
    c.kind = MacroblockKind::Inter;
    c.partition = motion.partition;
    c.precision = motion.precision;
    const int unit = SixthsPerUnit(motion.precision);
    for (int i = 0; i < PartCount(motion.partition); ++i) {
        const Part part = PartOf(motion.partition, i);
        c.dx[i] = motion.mx[i] - PredictionInUnits(motion.precision, motion.prediction[i].x);
        c.dy[i] = motion.my[i] - PredictionInUnits(motion.precision, motion.prediction[i].y);
        c.vectors[i] = Vector6{unit * motion.mx[i], unit * motion.my[i]};
        PredictBlock(*ctx.reference, 16 * ctx.mbx + part.x, 16 * ctx.mby + part.y, part.width,
                     part.height, motion.precision, motion.mx[i], motion.my[i],
                     p.Y() + part.y * kLumaStride + part.x, kLumaStride,
                     p.Cb() + part.y / 2 * kChromaStride + part.x / 2,
                     p.Cr() + part.y / 2 * kChromaStride + part.x / 2, kChromaStride);
    }
    c.cbp = 0;
    int64_t sse = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // A quarter's residual is worth its bits only if it lowers the cost.
        const int ox = 8 * (quarter & 1), oy = 8 * (quarter >> 1);
        uint8_t *dst = p.Y() + oy * kLumaStride + ox;
        const uint8_t *src = ctx.sourceY + oy * ctx.sourceStride + ox;
        uint8_t coded[64];
        Copy(coded, 8, dst, kLumaStride, 8, 8);
        const int64_t uncodedSse = SquaredError(dst, kLumaStride, src, ctx.sourceStride, 8, 8);
        bool any = false;
        BitCounter counter;
        for (int b = 0; b < 4; ++b) {
            const int k = 4 * quarter + b;
            const int bx = 4 * (b & 1), by = 4 * (b >> 1);
            int16_t residual[16];
            Residual4x4(src + by * ctx.sourceStride + bx, ctx.sourceStride, coded + by * 8 + bx, 8,
                        residual);
            if (QuantiseBlock(residual, q, false, false, c.luma[k]) == 0) continue;
            any = true;
            int16_t block[16];
            std::memcpy(block, c.luma[k], sizeof block);
            AddInverse(coded + by * 8 + bx, 8, block, q.quantiser, DcPath::InBlock);
        }
        if (any) {
            for (int b = 0; b < 4; ++b) PutBlock(counter, c.luma[4 * quarter + b], BlockCode::Zigzag);
            const int64_t codedSse = SquaredError(coded, 8, src, ctx.sourceStride, 8, 8);
            if (Cost(ctx, codedSse, counter.bits) < Cost(ctx, uncodedSse, 0)) {
                c.cbp |= 1 << quarter;
                Copy(dst, kLumaStride, coded, 8, 8, 8);
                sse += codedSse;
                continue;
            }
        }
        std::memset(c.luma[4 * quarter], 0, sizeof(c.luma[0]) * 4);
        sse += uncodedSse;
    }
    int chromaBits = 0;
    sse += CodeChroma(ctx, p, c, false, chromaBits);
    trial_.cost = Cost(ctx, sse, CountBits(c, ctx.keyPicture, q.quantiser));
    Keep(best, trial_);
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
