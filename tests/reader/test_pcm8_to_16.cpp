// 8-bit offset-binary sound widened to 16-bit samples.
#include "reader/QTReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(ConvertPCM8To16, WidensOffsetBinary) {
    const uint8_t src[] = {0x80, 0xFF, 0x00, 0x7F, 0x81};
    const int16_t expected[] = {0, 127 * 256, -32768, -256, 256};
    int16_t dst[5];
    uint32_t bytes = 0;
    ConvertPCM8To16(src, 5, reinterpret_cast<uint8_t *>(dst), &bytes);
    EXPECT_EQ(bytes, 10u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

}  // namespace
