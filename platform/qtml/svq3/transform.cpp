#include "platform/qtml/svq3/transform.h"

#include "platform/qtml/svq3/tables.h"

#include <cmath>

namespace qtml::svq3 {
namespace {

inline uint8_t ClipPixel(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The decoder's luma DC path multiplies the DC transform's output by this
// before its final shift.
constexpr uint32_t kLumaDcGain = 1538;
// Its chroma DC transform scales by 1024 / 128.
constexpr uint32_t kChromaDcGain = 1024;

}  // namespace

void AddInverse(uint8_t *dst, int stride, int16_t block[16], int quantiser, DcPath dcPath) {
    const int qmul = int(kDequant[quantiser]);
    uint32_t dc = 0;
    if (dcPath == DcPath::Luma16) {
        dc = 169u * (kLumaDcGain * uint32_t(int32_t(block[0])));
        block[0] = 0;
    } else if (dcPath == DcPath::Chroma) {
        dc = 169u * uint32_t(qmul * (block[0] >> 3) / 2);
        block[0] = 0;
    }
    // Horizontal pass; its results are kept in 16 bits.
    for (int i = 0; i < 4; ++i) {
        int16_t *row = block + 4 * i;
        const int z0 = 13 * (row[0] + row[2]);
        const int z1 = 13 * (row[0] - row[2]);
        const int z2 = 7 * row[1] - 17 * row[3];
        const int z3 = 17 * row[1] + 7 * row[3];
        row[0] = int16_t(z0 + z3);
        row[1] = int16_t(z1 + z2);
        row[2] = int16_t(z1 - z2);
        row[3] = int16_t(z0 - z3);
    }
    // Vertical pass in unsigned 32-bit arithmetic, scaled and rounded.
    const uint32_t rounding = dc + 0x80000u;
    const uint32_t q = uint32_t(qmul);
    for (int i = 0; i < 4; ++i) {
        const uint32_t z0 = uint32_t(13 * (block[i] + block[i + 8]));
        const uint32_t z1 = uint32_t(13 * (block[i] - block[i + 8]));
        const uint32_t z2 = uint32_t(7 * block[i + 4] - 17 * block[i + 12]);
        const uint32_t z3 = uint32_t(17 * block[i + 4] + 7 * block[i + 12]);
        uint8_t *p = dst + i;
        p[0] = ClipPixel(p[0] + (int32_t((z0 + z3) * q + rounding) >> 20));
        p[stride] = ClipPixel(p[stride] + (int32_t((z1 + z2) * q + rounding) >> 20));
        p[2 * stride] = ClipPixel(p[2 * stride] + (int32_t((z1 - z2) * q + rounding) >> 20));
        p[3 * stride] = ClipPixel(p[3 * stride] + (int32_t((z0 - z3) * q + rounding) >> 20));
    }
    for (int i = 0; i < 16; ++i) block[i] = 0;
}

void InverseLumaDc(const int16_t levels[16], int quantiser, int16_t dc[16]) {
    const uint32_t qmul = kDequant[quantiser];
    int temp[16];
    for (int i = 0; i < 4; ++i) {
        const int16_t *row = levels + 4 * i;
        const int z0 = 13 * (row[0] + row[2]);
        const int z1 = 13 * (row[0] - row[2]);
        const int z2 = 7 * row[1] - 17 * row[3];
        const int z3 = 17 * row[1] + 7 * row[3];
        temp[4 * i + 0] = z0 + z3;
        temp[4 * i + 1] = z1 + z2;
        temp[4 * i + 2] = z1 - z2;
        temp[4 * i + 3] = z0 - z3;
    }
    for (int i = 0; i < 4; ++i) {
        const int z0 = 13 * (temp[i] + temp[8 + i]);
        const int z1 = 13 * (temp[i] - temp[8 + i]);
        const int z2 = 7 * temp[4 + i] - 17 * temp[12 + i];
        const int z3 = 17 * temp[4 + i] + 7 * temp[12 + i];
        dc[i + 0] = int16_t(int32_t(uint32_t(z0 + z3) * qmul + 0x80000u) >> 20);
        dc[i + 4] = int16_t(int32_t(uint32_t(z1 + z2) * qmul + 0x80000u) >> 20);
        dc[i + 8] = int16_t(int32_t(uint32_t(z1 - z2) * qmul + 0x80000u) >> 20);
        dc[i + 12] = int16_t(int32_t(uint32_t(z0 - z3) * qmul + 0x80000u) >> 20);
    }
}

void InverseChromaDc(const int16_t levels[4], int16_t dc[4]) {
    const uint32_t a = uint32_t(levels[0]), b = uint32_t(levels[1]);
    const uint32_t c = uint32_t(levels[2]), d = uint32_t(levels[3]);
    const uint32_t e = a - b, sumTop = a + b, diffBottom = c - d, sumBottom = c + d;
    dc[0] = int16_t(int32_t((sumTop + sumBottom) * kChromaDcGain) >> 7);
    dc[1] = int16_t(int32_t((e + diffBottom) * kChromaDcGain) >> 7);
    dc[2] = int16_t(int32_t((sumTop - sumBottom) * kChromaDcGain) >> 7);
    dc[3] = int16_t(int32_t((e - diffBottom) * kChromaDcGain) >> 7);
}

namespace {

// One dimension of the forward transform (the inverse's transpose).
template <typename In>
inline void Forward1d(In r0, In r1, In r2, In r3, int32_t &y0, int32_t &y1, int32_t &y2,
                      int32_t &y3) {
    const int32_t s03 = int32_t(r0) + r3, d03 = int32_t(r0) - r3;
    const int32_t s12 = int32_t(r1) + r2, d12 = int32_t(r1) - r2;
    y0 = 13 * (s03 + s12);
    y1 = 17 * d03 + 7 * d12;
    y2 = 13 * (s03 - s12);
    y3 = 7 * d03 - 17 * d12;
}

template <typename In>
void ForwardTransform(const In in[16], int32_t out[16]) {
    int32_t rows[16];
    for (int y = 0; y < 4; ++y)
        Forward1d(in[4 * y], in[4 * y + 1], in[4 * y + 2], in[4 * y + 3], rows[4 * y],
                  rows[4 * y + 1], rows[4 * y + 2], rows[4 * y + 3]);
    for (int x = 0; x < 4; ++x)
        Forward1d(rows[x], rows[4 + x], rows[8 + x], rows[12 + x], out[x], out[4 + x],
                  out[8 + x], out[12 + x]);
}

int64_t ScaleOf(double value) { return int64_t(std::llround(value * 4294967296.0)); }

}  // namespace

void Forward4x4(const int16_t residual[16], int32_t coefficients[16]) {
    ForwardTransform(residual, coefficients);
}

Quantiser::Quantiser(int q, int roundingIntra, int roundingInter) : quantiser(q) {
    const double qmul = double(kDequant[q]);
    // Pixels are (M C M^T) * qmul / 2^20 for M of rows of norm 26, so a
    // coefficient of Forward4x4 is 26^4 * qmul / 2^20 times its level.
    const double step = 456976.0 * qmul / 1048576.0;
    scale = ScaleOf(1.0 / step);
    // An intra 16x16 block gains 169 * 1538 / 2^20 of its DC transform's
    // output in every pixel; that output is (M X M^T) * qmul / 2^20. From
    // block sums (16 pixels each) to levels X:
    lumaDcScale = ScaleOf((1048576.0 / (16.0 * 169.0 * kLumaDcGain)) / step);
    // A chroma block gains 169 * (qmul * S / 2) / 2^20 in every pixel for S
    // of the 2x2 transform of its levels (which is its own inverse times 4).
    chromaDcScale = ScaleOf(2.0 * 1048576.0 / (16.0 * 169.0 * qmul) / 4.0);
    roundIntra = (int64_t(roundingIntra) << 32) / 256;
    roundInter = (int64_t(roundingInter) << 32) / 256;
}

int QuantiseBlock(const int16_t residual[16], const Quantiser &q, bool intra, bool skipDc,
                  int16_t levels[16], int32_t *dcCoefficient) {
    int32_t c[16];
    ForwardTransform(residual, c);
    if (dcCoefficient) *dcCoefficient = c[0];
    const int64_t rounding = intra ? q.roundIntra : q.roundInter;
    int nonZero = 0;
    for (int i = 0; i < 16; ++i) {
        const int level = (skipDc && i == 0) ? 0 : QuantiseLevel(c[i], q.scale, rounding);
        levels[i] = int16_t(level);
        nonZero += level != 0;
    }
    return nonZero;
}

void QuantiseLumaDc(const int32_t sums[16], const Quantiser &q, int16_t levels[16]) {
    int32_t c[16];
    ForwardTransform(sums, c);
    for (int i = 0; i < 16; ++i) levels[i] = int16_t(QuantiseLevel(c[i], q.lumaDcScale, q.roundIntra));
}

void QuantiseChromaDc(const int32_t sums[4], const Quantiser &q, bool intra, int16_t levels[4]) {
    const int32_t h[4] = {sums[0] + sums[1] + sums[2] + sums[3], sums[0] - sums[1] + sums[2] - sums[3],
                          sums[0] + sums[1] - sums[2] - sums[3], sums[0] - sums[1] - sums[2] + sums[3]};
    const int64_t rounding = intra ? q.roundIntra : q.roundInter;
    for (int i = 0; i < 4; ++i) levels[i] = int16_t(QuantiseLevel(h[i], q.chromaDcScale, rounding));
}

}  // namespace qtml::svq3
