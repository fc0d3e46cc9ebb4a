// The direct copy of 8-bit 4:2:0 pictures into '2vuy', for sizes that end in
// the middle of a 16-pixel run and on a lone pixel.
#include "platform/qtml/playback/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(PictureCopy, LumaAsIsAndEachChromaRowInBothRowsOfItsPair) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1, 1}, Size{7, 3}, Size{16, 2}, Size{18, 5}, Size{33, 4}, Size{64, 6}}) {
        const int w = size.width, h = size.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Rows of whole pixel pairs with room to spare, and rows of exactly
        // 2 bytes a pixel, which end in half a pair when the width is odd.
        for (const int rowBytes : {4 * cw + 6, 2 * w}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << ", row bytes " << rowBytes);
            const bool wholePair = rowBytes >= 4 * cw;
            const int written = wholePair ? 4 * cw : 2 * w;
            // Strides wider than the rows, as decoders give them.
            const int yStride = w + 5, cStride = cw + 3;
            std::vector<uint8_t> y(size_t(yStride * h)), u(size_t(cStride * ch)), v(size_t(cStride * ch));
            for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7 + 1);
            for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i * 11 + 2);
            for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 13 + 3);
            std::vector<uint8_t> out(size_t(rowBytes * h), 0xEE);
            qtml::CopyI420To2vuy(y.data(), yStride, u.data(), cStride, v.data(), cStride, out.data(), rowBytes, w, h);
            for (int r = 0; r < h; ++r) {
                // Pixels past the last one (half of an odd width's last pair)
                // repeat its luma and carry the pair's Cr.
                for (int c = 0; 2 * c < written; ++c) {
                    const uint8_t *pixel = &out[size_t(r * rowBytes + 2 * c)];
                    ASSERT_EQ(pixel[1], y[size_t(r * yStride + std::min(c, w - 1))]) << r << "," << c;
                    const auto &chroma = c % 2 == 0 ? u : v;
                    ASSERT_EQ(pixel[0], chroma[size_t((r / 2) * cStride + c / 2)]) << r << "," << c;
                }
                for (int b = written; b < rowBytes; ++b) ASSERT_EQ(out[size_t(r * rowBytes + b)], 0xEE);  // untouched
            }
        }
    }
}

}  // namespace
