// The picture-layout conversions through their public entry points: the worked
// example, both round trips, padded rows, zero and odd sizes.
#include "picture/PixelLayout.h"

#include "tests/common/fixtures/guarded_plane.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using guarded::I420Planes;
using guarded::SameBytes;
using guarded::TwoVuyPicture;

void ToI420(uint32_t width, uint32_t height, TwoVuyPicture &src, I420Planes &dst) {
    Convert2vuyToI420(width, height, src.pixels.data(), src.pixels.stride(), dst.y.data(),
                      dst.y.stride(), dst.u.data(), dst.u.stride(), dst.v.data(), dst.v.stride());
}

void To2vuy(uint32_t width, uint32_t height, I420Planes &src, TwoVuyPicture &dst) {
    ConvertI420To2vuy(width, height, src.y.data(), src.y.stride(), src.u.data(), src.u.stride(),
                      src.v.data(), src.v.stride(), dst.pixels.data(), dst.pixels.stride());
}

void SetRows(guarded::GuardedPlane &plane, const std::vector<std::vector<uint8_t>> &rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) plane.at(r, c) = rows[r][c];
}

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>> &rows) {
    std::vector<uint8_t> joined;
    for (const auto &row : rows) joined.insert(joined.end(), row.begin(), row.end());
    return joined;
}

struct Size {
    uint32_t width, height;
};

std::string Describe(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

TEST(PixelLayout, TwoByTwoBlockSplitsLumaAndAveragesChroma) {
    TwoVuyPicture src(2, 2);
    SetRows(src.pixels, {{100, 10, 200, 11}, {101, 12, 203, 13}});
    I420Planes dst(2, 2);
    ToI420(2, 2, src, dst);
    EXPECT_TRUE(SameBytes({10, 11, 12, 13}, dst.y.Rows()));
    EXPECT_TRUE(SameBytes({100}, dst.u.Rows()));
    EXPECT_TRUE(SameBytes({201}, dst.v.Rows()));
}

TEST(PixelLayout, TwoByTwoBlockReplicatesChromaIntoBothRows) {
    I420Planes src(2, 2);
    SetRows(src.y, {{10, 11}, {12, 13}});
    SetRows(src.u, {{100}});
    SetRows(src.v, {{201}});
    TwoVuyPicture dst(2, 2);
    To2vuy(2, 2, src, dst);
    EXPECT_TRUE(SameBytes({100, 10, 201, 11, 100, 12, 201, 13}, dst.pixels.Rows()));
}

TEST(PixelLayout, I420ThroughTwoVuyComesBackByteForByte) {
    std::mt19937 rng(7);
    const Size sizes[] = {{2, 2}, {6, 4}, {64, 6}, {1, 1}, {1, 4}, {4, 1},
                          {3, 3}, {5, 4}, {4, 5}, {33, 17}, {67, 9}};
    for (Size size : sizes) {
        SCOPED_TRACE(Describe(size));
        I420Planes original(size.width, size.height);
        original.FillRandom(rng);
        TwoVuyPicture packed(size.width, size.height);
        I420Planes back(size.width, size.height);
        To2vuy(size.width, size.height, original, packed);
        ToI420(size.width, size.height, packed, back);
        EXPECT_TRUE(SameBytes(original.Bytes(), back.Bytes()));
        EXPECT_TRUE(packed.pixels.GuardsIntact());
        EXPECT_TRUE(back.GuardsIntact());
    }
}

TEST(PixelLayout, TwoVuyThroughI420GetsTheAverageChromaOfEachRowPair) {
    std::mt19937 rng(11);
    const Size sizes[] = {{2, 2}, {8, 4}, {66, 6}};
    for (Size size : sizes) {
        SCOPED_TRACE(Describe(size));
        TwoVuyPicture original(size.width, size.height);
        original.pixels.FillRandom(rng);
        I420Planes planar(size.width, size.height);
        TwoVuyPicture back(size.width, size.height);
        ToI420(size.width, size.height, original, planar);
        To2vuy(size.width, size.height, planar, back);

        std::vector<std::vector<uint8_t>> expected(size.height);
        for (uint32_t r = 0; r < size.height; ++r) {
            const uint32_t partner = r ^ 1;  // the other row of the row pair
            for (uint32_t b = 0; b < 2 * size.width; ++b) {
                const bool chroma = b % 2 == 0;
                const int mine = original.pixels.at(r, b);
                const int theirs = original.pixels.at(partner, b);
                expected[r].push_back(static_cast<uint8_t>(chroma ? (mine + theirs) / 2 : mine));
            }
        }
        EXPECT_TRUE(SameBytes(Joined(expected), back.pixels.Rows()));
    }
}

TEST(PixelLayout, PaddedTwoVuyRowsConvertLikeTightOnesAndKeepTheirPadding) {
    std::mt19937 rng(13);
    const Size sizes[] = {{2, 2}, {3, 3}, {34, 4}, {65, 5}};
    for (Size size : sizes) {
        SCOPED_TRACE(Describe(size));
        const uint32_t w = size.width, h = size.height;

        // 2vuy -> I420: the padding of the source rows is not read.
        TwoVuyPicture padded(w, h, 13), tight(w, h);
        padded.pixels.FillRandom(rng);
        const std::vector<uint8_t> rows = padded.pixels.Rows();
        std::copy(rows.begin(), rows.end(), tight.pixels.data());
        I420Planes fromPadded(w, h), fromTight(w, h);
        ToI420(w, h, padded, fromPadded);
        ToI420(w, h, tight, fromTight);
        EXPECT_TRUE(SameBytes(fromTight.Bytes(), fromPadded.Bytes()));

        // I420 -> 2vuy: the padding of the destination rows is not written.
        TwoVuyPicture intoPadded(w, h, 13), intoTight(w, h);
        intoPadded.pixels.FillRandom(rng);
        const std::vector<uint8_t> paddingBefore = intoPadded.pixels.Padding();
        To2vuy(w, h, fromTight, intoPadded);
        To2vuy(w, h, fromTight, intoTight);
        EXPECT_TRUE(SameBytes(intoTight.pixels.Rows(), intoPadded.pixels.Rows()));
        EXPECT_TRUE(SameBytes(paddingBefore, intoPadded.pixels.Padding()));
        EXPECT_TRUE(intoPadded.pixels.GuardsIntact());
    }
}

// Negative strides walk the rows upwards (a bottom-up picture). Flipping both
// sides of the conversion must give the same planes as not flipping at all.
TEST(PixelLayout, NegativeStridesWalkRowsUpward) {
    std::mt19937 rng(19);
    const uint32_t w = 70, h = 6;
    TwoVuyPicture src(w, h);
    src.pixels.FillRandom(rng);
    I420Planes upright(w, h), flipped(w, h);
    ToI420(w, h, src, upright);
    auto lastRow = [](guarded::GuardedPlane &plane, size_t rows) {
        return &plane.at(rows - 1, 0);
    };
    Convert2vuyToI420(w, h, lastRow(src.pixels, h), -src.pixels.stride(), lastRow(flipped.y, h),
                      -flipped.y.stride(), lastRow(flipped.u, h / 2), -flipped.u.stride(),
                      lastRow(flipped.v, h / 2), -flipped.v.stride());
    EXPECT_TRUE(SameBytes(upright.Bytes(), flipped.Bytes()));

    TwoVuyPicture back(w, h);
    ConvertI420To2vuy(w, h, lastRow(flipped.y, h), -flipped.y.stride(), lastRow(flipped.u, h / 2),
                      -flipped.u.stride(), lastRow(flipped.v, h / 2), -flipped.v.stride(),
                      lastRow(back.pixels, h), -back.pixels.stride());
    TwoVuyPicture expected(w, h);
    To2vuy(w, h, upright, expected);
    EXPECT_TRUE(SameBytes(expected.pixels.Rows(), back.pixels.Rows()));
    EXPECT_TRUE(back.pixels.GuardsIntact());
}

TEST(PixelLayout, ZeroWidthOrHeightWritesNothing) {
    std::mt19937 rng(17);
    const Size sizes[] = {{0, 0}, {0, 4}, {4, 0}};
    for (Size size : sizes) {
        SCOPED_TRACE(Describe(size));
        TwoVuyPicture packed(4, 4);
        I420Planes planar(4, 4);
        packed.pixels.FillRandom(rng);
        planar.FillRandom(rng);
        const std::vector<uint8_t> packedBefore = packed.pixels.Rows();
        const std::vector<uint8_t> planarBefore = planar.Bytes();
        ToI420(size.width, size.height, packed, planar);
        EXPECT_TRUE(SameBytes(planarBefore, planar.Bytes()));
        To2vuy(size.width, size.height, planar, packed);
        EXPECT_TRUE(SameBytes(packedBefore, packed.pixels.Rows()));
    }
}

using Rows = std::vector<std::vector<uint8_t>>;

// 5x3: two whole pixel pairs plus a lone column, one row pair plus a lone
// row. Each row pair's chroma is averaged (truncated); the lone row's is its
// own. The lone column's Cr is its pair's own in rows of whole pairs
// (12 bytes), its neighbour's in rows of 2 bytes a pixel (10 bytes).
TEST(PixelLayout, OddTwoVuyGivesTheLastColumnAndRowTheirOwnChroma) {
    struct Case {
        const char *name;
        bool halfLastPair;
        Rows pixels;
        std::vector<uint8_t> u, v;
    };
    const Case cases[] = {
        {"whole pairs", false,
         {{10, 1, 20, 2, 30, 3, 40, 4, 90, 5, 70, 55},
          {12, 6, 24, 7, 36, 8, 48, 9, 92, 10, 72, 66},
          {99, 11, 98, 12, 97, 13, 96, 14, 95, 15, 94, 77}},
         {11, 33, 91, 99, 97, 95},
         {22, 44, 71, 98, 96, 94}},
        {"half a last pair", true,
         {{10, 1, 20, 2, 30, 3, 40, 4, 90, 5},
          {12, 6, 24, 7, 36, 8, 48, 9, 92, 10},
          {99, 11, 98, 12, 97, 13, 96, 14, 95, 15}},
         {11, 33, 91, 99, 97, 95},
         {22, 44, 44, 98, 96, 96}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoVuyPicture src(5, 3, 0, c.halfLastPair);
        SetRows(src.pixels, c.pixels);
        I420Planes dst(5, 3);
        ToI420(5, 3, src, dst);
        EXPECT_TRUE(SameBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, dst.y.Rows()));
        EXPECT_TRUE(SameBytes(c.u, dst.u.Rows()));
        EXPECT_TRUE(SameBytes(c.v, dst.v.Rows()));
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

// I420 of odd sizes into '2vuy' and back: the lone column's pair carries its
// own Cb and Cr (and its luma twice) where the rows hold whole pairs, so the
// picture comes back as it was; rows of 2 bytes a pixel end in [Cb, Y], and
// the Cr that comes back is the neighbour's (neutral without one).
TEST(PixelLayout, OddI420KeepsItsLastColumnsAndRowsChroma) {
    struct Case {
        const char *name;
        Size size;
        bool halfLastPair;
        Rows y, u, v;
        Rows pixels;                  // '2vuy' written
        std::vector<uint8_t> vBack;   // V read back from it
    };
    const Rows y5x3 = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    const Rows u5x3 = {{50, 60, 65}, {51, 61, 66}}, v5x3 = {{70, 80, 85}, {71, 81, 86}};
    const Case cases[] = {
        {"5x3 whole pairs", {5, 3}, false, y5x3, u5x3, v5x3,
         {{50, 1, 70, 2, 60, 3, 80, 4, 65, 5, 85, 5},
          {50, 6, 70, 7, 60, 8, 80, 9, 65, 10, 85, 10},
          {51, 11, 71, 12, 61, 13, 81, 14, 66, 15, 86, 15}},
         {70, 80, 85, 71, 81, 86}},
        {"5x3 half a last pair", {5, 3}, true, y5x3, u5x3, v5x3,
         {{50, 1, 70, 2, 60, 3, 80, 4, 65, 5},
          {50, 6, 70, 7, 60, 8, 80, 9, 65, 10},
          {51, 11, 71, 12, 61, 13, 81, 14, 66, 15}},
         {70, 80, 80, 71, 81, 81}},
        {"1x1 whole pair", {1, 1}, false, {{7}}, {{100}}, {{200}}, {{100, 7, 200, 7}}, {200}},
        {"1x1 half a pair", {1, 1}, true, {{7}}, {{100}}, {{200}}, {{100, 7}}, {128}},
        {"3x1", {3, 1}, false, {{1, 2, 3}}, {{40, 41}}, {{50, 51}},
         {{40, 1, 50, 2, 41, 3, 51, 3}}, {50, 51}},
        {"1x3", {1, 3}, false, {{1}, {2}, {3}}, {{40}, {41}}, {{50}, {51}},
         {{40, 1, 50, 1}, {40, 2, 50, 2}, {41, 3, 51, 3}}, {50, 51}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t w = c.size.width, h = c.size.height;
        I420Planes src(w, h);
        SetRows(src.y, c.y);
        SetRows(src.u, c.u);
        SetRows(src.v, c.v);
        TwoVuyPicture packed(w, h, 0, c.halfLastPair);
        To2vuy(w, h, src, packed);
        EXPECT_TRUE(SameBytes(Joined(c.pixels), packed.pixels.Rows()));
        EXPECT_TRUE(packed.pixels.GuardsIntact());

        I420Planes back(w, h);
        ToI420(w, h, packed, back);
        EXPECT_TRUE(SameBytes(Joined(c.y), back.y.Rows()));
        EXPECT_TRUE(SameBytes(Joined(c.u), back.u.Rows()));
        EXPECT_TRUE(SameBytes(c.vBack, back.v.Rows()));
        EXPECT_TRUE(back.GuardsIntact());
    }
}

}  // namespace
