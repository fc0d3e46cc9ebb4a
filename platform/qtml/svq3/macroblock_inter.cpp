// The macroblock coder's candidates from the previous picture: skipped, one
// vector for the whole macroblock, or one for each part of a split.
#include "platform/qtml/svq3/macroblock_coder.h"
#include "platform/qtml/svq3/macroblock_pixels.h"
#include "platform/qtml/svq3/vector_prediction.h"

#include <cstring>

namespace qtml::svq3 {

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

}  // namespace qtml::svq3
