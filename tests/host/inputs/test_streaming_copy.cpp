// The copy that streams past the cache: every byte lands where memcpy puts
// it, whatever the lengths and alignments, and nothing around the
// destination is touched.
#include "platform/host/mediahost/inputs/streaming_copy.h"

#include "tests/common/fixtures/guarded_plane.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace mediahost {
namespace {

TEST(StreamingCopy, EveryLengthAndAlignmentCopiesExactly) {
    std::mt19937 rng(7);
    // Around the 16-byte alignment, the 64-byte blocks and the short tail.
    const size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 129, 1000, 4099};
    const size_t dstOffsets[] = {0, 1, 8, 15};
    const size_t srcOffsets[] = {0, 3};
    for (size_t length : lengths) {
        for (size_t dstOffset : dstOffsets) {
            for (size_t srcOffset : srcOffsets) {
                std::vector<uint8_t> source(srcOffset + length);
                for (uint8_t &b : source) b = static_cast<uint8_t>(rng());
                // The destination plane holds the offset's bytes, then the copy.
                guarded::GuardedPlane dst(dstOffset + length, 1, dstOffset + length);
                dst.FillRandom(rng);
                const std::vector<uint8_t> before = dst.Rows();
                StreamingCopy(dst.data() + dstOffset, source.data() + srcOffset, length);
                std::vector<uint8_t> expected = before;
                std::copy(source.begin() + srcOffset, source.end(), expected.begin() + dstOffset);
                EXPECT_TRUE(guarded::SameBytes(expected, dst.Rows()))
                    << "length " << length << ", destination +" << dstOffset << ", source +"
                    << srcOffset;
                EXPECT_TRUE(dst.GuardsIntact()) << "length " << length;
            }
        }
    }
}

}  // namespace
}  // namespace mediahost
