#include "platform/qtml/svq3/motion_search.h"

#include "platform/qtml/svq3/bit_writer.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qtml::svq3 {
namespace {

int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((d - 1 - v) / d); }

class Searcher {
public:
    explicit Searcher(const MotionSearch &s) : s_(s) {
        const ReferencePlanes &r = *s.reference;
        // Whole positions of the block's corner the decoder reads as they
        // are (further out it clips to these, giving the same pixels).
        minX_ = -16 - s.x;
        maxX_ = r.width - s.width + 15 - s.x;
        minY_ = -16 - s.y;
        maxY_ = r.height - s.height + 15 - s.y;
    }

    MotionResult Run() {
        // Whole pixels: the best start, every position around it, then
        // diamonds of 4, 2 and 1 to follow motion further.
        int bx = 0, by = 0;
        int64_t best = WholeCost(0, 0);
        auto tryStart = [&](int vx, int vy) {
            vx = std::clamp(vx, minX_, maxX_);
            vy = std::clamp(vy, minY_, maxY_);
            const int64_t c = WholeCost(vx, vy);
            if (c < best) {
                best = c;
                bx = vx;
                by = vy;
            }
        };
        tryStart(RoundSixths(s_.prediction.x), RoundSixths(s_.prediction.y));
        for (int i = 0; i < s_.startCount; ++i)
            tryStart(RoundSixths(s_.starts[i].x), RoundSixths(s_.starts[i].y));
        // Every position near the best start: diamonds alone stop at local
        // minima of moving detail (on the moving test pattern this search
        // makes files 7% smaller at the same quality).
        const int cx = bx, cy = by, range = s_.fullRange;
        for (int vy = std::max(cy - range, minY_); vy <= std::min(cy + range, maxY_); ++vy)
            for (int vx = std::max(cx - range, minX_); vx <= std::min(cx + range, maxX_); ++vx) {
                const int64_t c = WholeCost(vx, vy);
                if (c < best) {
                    best = c;
                    bx = vx;
                    by = vy;
                }
            }
        for (int step : {4, 2, 1}) {
            if (!s_.diamonds) break;
            for (int round = 0; round < 32; ++round) {
                const int cx = bx, cy = by;
                static constexpr int kDiamond[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto &d : kDiamond) {
                    const int vx = cx + d[0] * step, vy = cy + d[1] * step;
                    if (vx < minX_ || vx > maxX_ || vy < minY_ || vy > maxY_) continue;
                    const int64_t c = WholeCost(vx, vy);
                    if (c < best) {
                        best = c;
                        bx = vx;
                        by = vy;
                    }
                }
                if (bx == cx && by == cy) break;
            }
        }

        if (s_.only != Precision::Whole) {
            const int perPixel = UnitsPerPixel(s_.only);
            MotionResult result;
            result.precision = s_.only;
            result.mx = perPixel * bx;
            result.my = perPixel * by;
            result.cost = SubCost(s_.only, result.mx, result.my);
            Refine(s_.only, result.mx, result.my, s_.only == Precision::Third ? 2 : 1, result);
            return result;
        }
        MotionResult result;
        result.precision = Precision::Whole;
        result.mx = bx;
        result.my = by;
        result.cost = SubCost(Precision::Whole, bx, by);
        Refine(Precision::Half, 2 * bx, 2 * by, 1, result);
        MotionResult third;
        third.precision = Precision::Third;
        third.mx = 3 * bx;
        third.my = 3 * by;
        third.cost = SubCost(Precision::Third, third.mx, third.my);
        Refine(Precision::Third, third.mx, third.my, 2, third);
        if (third.cost < result.cost) result = third;
        return result;
    }

private:
    static int RoundSixths(int v6) { return FloorDiv(v6 + 3, 6); }

    int64_t WholeCost(int vx, int vy) const {
        const ReferencePlanes &r = *s_.reference;
        const uint8_t *ref = r.luma + ptrdiff_t(s_.y + vy) * r.lumaStride + (s_.x + vx);
        const int sad = Sad(s_.source, s_.sourceStride, ref, r.lumaStride, s_.width, s_.height);
        // Counted as third-pel vectors, the precision most are coded in.
        return int64_t(sad) * 256 +
               s_.lambda * VectorBits(Precision::Third, 3 * vx, 3 * vy, s_.prediction);
    }

    int64_t SubCost(Precision p, int mx, int my) {
        uint8_t predicted[256];
        PredictLuma(*s_.reference, s_.x, s_.y, s_.width, s_.height, p, mx, my, predicted, 16);
        const int sad = Sad(s_.source, s_.sourceStride, predicted, 16, s_.width, s_.height);
        return int64_t(sad) * 256 + s_.lambda * VectorBits(p, mx, my, s_.prediction);
    }

    // Rings of the eight neighbours around the best position, `rings` times
    // or until the centre stays best.
    void Refine(Precision p, int cx, int cy, int rings, MotionResult &best) {
        const int perPixel = UnitsPerPixel(p);
        for (int ring = 0; ring < rings; ++ring) {
            const int rx = cx, ry = cy;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int mx = rx + dx, my = ry + dy;
                    if (FloorDiv(mx, perPixel) < minX_ || FloorDiv(mx, perPixel) > maxX_ ||
                        FloorDiv(my, perPixel) < minY_ || FloorDiv(my, perPixel) > maxY_)
                        continue;
                    const int64_t c = SubCost(p, mx, my);
                    if (c < best.cost) {
                        best.cost = c;
                        best.precision = p;
                        best.mx = mx;
                        best.my = my;
                        cx = mx;
                        cy = my;
                    }
                }
            if (cx == rx && cy == ry) break;
        }
    }

    const MotionSearch &s_;
    int minX_, maxX_, minY_, maxY_;
};

}  // namespace

int PredictionInUnits(Precision p, int prediction6) {
    switch (p) {
    case Precision::Third:
        return (prediction6 + 1) >> 1;
    case Precision::Half:
        return FloorDiv(prediction6 + 1, 3);
    case Precision::Whole:
    default:
        return FloorDiv(prediction6 + 3, 6);
    }
}

int Sad(const uint8_t *a, int aStride, const uint8_t *b, int bStride, int width, int height) {
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    if (width == 16) {
        for (int y = 0; y < height; ++y) {
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + y * aStride));
            const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + y * bStride));
            sum = _mm_add_epi64(sum, _mm_sad_epu8(ra, rb));
        }
    } else {
        for (int y = 0; y < height; ++y) {
            const __m128i ra = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + y * aStride));
            const __m128i rb = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + y * bStride));
            sum = _mm_add_epi64(sum, _mm_sad_epu8(ra, rb));
        }
    }
    return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
#else
    int sad = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) sad += std::abs(a[y * aStride + x] - b[y * bStride + x]);
    return sad;
#endif
}

int VectorBits(Precision p, int mx, int my, const Vector6 &prediction) {
    const int prefix = p == Precision::Third ? 1 : 2;
    return prefix + SeBits(mx - PredictionInUnits(p, prediction.x)) +
           SeBits(my - PredictionInUnits(p, prediction.y));
}

MotionResult SearchMotion(const MotionSearch &search) { return Searcher(search).Run(); }

}  // namespace qtml::svq3
