// The direct copy of 8-bit 4:2:0 pictures into '2vuy', for sizes that end in
// the middle of a 16-pixel run and on a lone pixel.
#include "platform/qtml/picture_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PictureCopy, LumaAsIsAndEachChromaRowInBothRowsOfItsPair) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1, 1}, Size{7, 3}, Size{16, 2}, Size{18, 5}, Size{33, 4}, Size{64, 6}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const int w = size.width, h = size.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Strides wider than the rows, as decoders give them.
        const int yStride = w + 5, cStride = cw + 3, rowBytes = 2 * w + 6;
        std::vector<uint8_t> y(size_t(yStride * h)), u(size_t(cStride * ch)), v(size_t(cStride * ch));
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7 + 1);
        for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i * 11 + 2);
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 13 + 3);
        std::vector<uint8_t> out(size_t(rowBytes * h), 0xEE);
        qtml::CopyI420To2vuy(y.data(), yStride, u.data(), cStride, v.data(), cStride, out.data(), rowBytes, w, h);
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const uint8_t *pixel = &out[size_t(r * rowBytes + 2 * c)];
                ASSERT_EQ(pixel[1], y[size_t(r * yStride + c)]) << r << "," << c;
                const auto &chroma = c % 2 == 0 ? u : v;
                ASSERT_EQ(pixel[0], chroma[size_t((r / 2) * cStride + c / 2)]) << r << "," << c;
            }
            for (int b = 2 * w; b < rowBytes; ++b) ASSERT_EQ(out[size_t(r * rowBytes + b)], 0xEE);  // untouched
        }
    }
}

}  // namespace
