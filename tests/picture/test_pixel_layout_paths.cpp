// Every code path of the picture-layout conversions (SSE2, AVX2, and the
// run-time choice behind the public functions) against the plain kernels, on
// random pictures of many sizes, inside buffers that catch any stray access.
#include "picture/PixelLayout.h"
#include "picture/PixelLayoutKernels.h"

#include "tests/common/fixtures/guarded_plane.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using guarded::I420Planes;
using guarded::SameBytes;
using guarded::TwoVuyPicture;
using pixel_layout::KernelSet;
using pixel_layout::RowKernels;

// A kernel set, or none for the public functions and their run-time choice.
struct Path {
    const char *name;
    std::optional<KernelSet> set;
};

void PrintTo(const Path &path, std::ostream *os) { *os << path.name; }

class PathTest : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        const std::optional<KernelSet> set = GetParam().set;
        if (set && !pixel_layout::FindRowKernels(*set, &kernels_))
            GTEST_SKIP() << GetParam().name << " is not available on this CPU";
    }

    void ToI420(uint32_t w, uint32_t h, TwoVuyPicture &src, I420Planes &dst) {
        if (GetParam().set) {
            pixel_layout::Convert2vuyToI420With(kernels_.unpack, w, h, src.pixels.data(),
                                                src.pixels.stride(), dst.y.data(), dst.y.stride(),
                                                dst.u.data(), dst.u.stride(), dst.v.data(),
                                                dst.v.stride());
        } else {
            Convert2vuyToI420(w, h, src.pixels.data(), src.pixels.stride(), dst.y.data(),
                              dst.y.stride(), dst.u.data(), dst.u.stride(), dst.v.data(),
                              dst.v.stride());
        }
    }

    void To2vuy(uint32_t w, uint32_t h, I420Planes &src, TwoVuyPicture &dst) {
        if (GetParam().set) {
            pixel_layout::ConvertI420To2vuyWith(kernels_.pack, w, h, src.y.data(), src.y.stride(),
                                                src.u.data(), src.u.stride(), src.v.data(),
                                                src.v.stride(), dst.pixels.data(),
                                                dst.pixels.stride());
        } else {
            ConvertI420To2vuy(w, h, src.y.data(), src.y.stride(), src.u.data(), src.u.stride(),
                              src.v.data(), src.v.stride(), dst.pixels.data(),
                              dst.pixels.stride());
        }
    }

private:
    RowKernels kernels_{};
};

std::string PathName(const ::testing::TestParamInfo<Path> &info) { return info.param.name; }

// Plain is in this list because these cases have fixed answers.
class EveryPath : public PathTest {};

TEST_P(EveryPath, ChromaAverageTruncatesAndNeverOverflows) {
    struct Case {
        uint8_t top, bottom, average;
    };
    const Case cases[] = {{100, 101, 100}, {255, 255, 255}, {254, 255, 254},
                          {0, 255, 127},   {1, 0, 0},       {0, 0, 0}};
    // Wide enough for several vector steps plus a remainder.
    const uint32_t w = 70, h = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + "+" + std::to_string(c.bottom));
        TwoVuyPicture src(w, h);
        for (uint32_t b = 0; b < 2 * w; b += 2) {
            src.pixels.at(0, b) = c.top;
            src.pixels.at(1, b) = c.bottom;
            src.pixels.at(0, b + 1) = src.pixels.at(1, b + 1) = 255;
        }
        I420Planes dst(w, h);
        ToI420(w, h, src, dst);
        const std::vector<uint8_t> expected(w / 2, c.average);
        EXPECT_TRUE(SameBytes(expected, dst.u.Rows()));
        EXPECT_TRUE(SameBytes(expected, dst.v.Rows()));
        EXPECT_TRUE(SameBytes(std::vector<uint8_t>(w * h, 255), dst.y.Rows()));
    }
}

INSTANTIATE_TEST_SUITE_P(PixelLayout, EveryPath,
                         ::testing::Values(Path{"plain", KernelSet::Plain},
                                           Path{"sse2", KernelSet::Sse2},
                                           Path{"avx2", KernelSet::Avx2},
                                           Path{"public", std::nullopt}),
                         PathName);

class FastPath : public PathTest {};

struct Shape {
    uint32_t width, height;
    size_t extra;  // padding after each row of every plane
};

// Widths around the vector steps (16 and 32 pixels), odd and even, and every
// height parity; the padding varies with the shape.
std::vector<Shape> Shapes() {
    const uint32_t widths[] = {1,  2,  3,  15, 16, 17, 31,  32,  33,  34,  35,
                               63, 64, 65, 66, 67, 97, 127, 128, 129, 130, 1922};
    const uint32_t heights[] = {1, 2, 3, 4, 7};
    const size_t extras[] = {0, 1, 5, 64};
    std::vector<Shape> shapes;
    size_t n = 0;
    for (uint32_t w : widths)
        for (uint32_t h : heights) shapes.push_back({w, h, extras[n++ % 4]});
    return shapes;
}

std::string Describe(const Shape &s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " +" +
           std::to_string(s.extra);
}

void PlainToI420(uint32_t w, uint32_t h, TwoVuyPicture &src, I420Planes &dst) {
    pixel_layout::Convert2vuyToI420With(pixel_layout::UnpackRowPairPlain, w, h, src.pixels.data(),
                                        src.pixels.stride(), dst.y.data(), dst.y.stride(),
                                        dst.u.data(), dst.u.stride(), dst.v.data(),
                                        dst.v.stride());
}

void PlainTo2vuy(uint32_t w, uint32_t h, I420Planes &src, TwoVuyPicture &dst) {
    pixel_layout::ConvertI420To2vuyWith(pixel_layout::PackRowPairPlain, w, h, src.y.data(),
                                        src.y.stride(), src.u.data(), src.u.stride(),
                                        src.v.data(), src.v.stride(), dst.pixels.data(),
                                        dst.pixels.stride());
}

TEST_P(FastPath, TwoVuyToI420MatchesPlain) {
    std::mt19937 rng(23);
    for (const Shape &s : Shapes()) {
        SCOPED_TRACE(Describe(s));
        TwoVuyPicture src(s.width, s.height, s.extra);
        src.pixels.FillRandom(rng);
        I420Planes expected(s.width, s.height), actual(s.width, s.height, s.extra);
        actual.FillRandom(rng);
        const std::vector<uint8_t> paddingBefore = actual.Padding();
        PlainToI420(s.width, s.height, src, expected);
        ToI420(s.width, s.height, src, actual);
        EXPECT_TRUE(SameBytes(expected.Bytes(), actual.Bytes()));
        EXPECT_TRUE(SameBytes(paddingBefore, actual.Padding()));
        EXPECT_TRUE(actual.GuardsIntact());
    }
}

TEST_P(FastPath, I420ToTwoVuyMatchesPlain) {
    std::mt19937 rng(29);
    for (const Shape &s : Shapes()) {
        SCOPED_TRACE(Describe(s));
        I420Planes src(s.width, s.height, s.extra);
        src.FillRandom(rng);
        TwoVuyPicture expected(s.width, s.height), actual(s.width, s.height, s.extra);
        actual.pixels.FillRandom(rng);
        const std::vector<uint8_t> paddingBefore = actual.pixels.Padding();
        PlainTo2vuy(s.width, s.height, src, expected);
        To2vuy(s.width, s.height, src, actual);
        EXPECT_TRUE(SameBytes(expected.pixels.Rows(), actual.pixels.Rows()));
        EXPECT_TRUE(SameBytes(paddingBefore, actual.pixels.Padding()));
        EXPECT_TRUE(actual.pixels.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(PixelLayout, FastPath,
                         ::testing::Values(Path{"sse2", KernelSet::Sse2},
                                           Path{"avx2", KernelSet::Avx2},
                                           Path{"public", std::nullopt}),
                         PathName);

}  // namespace
