#include "platform/qtml/svq3/sequence_header.h"

#include "platform/qtml/svq3/bit_writer.h"

namespace qtml::svq3 {
namespace {

// The sizes the header names by a 3-bit code; code 7 gives the size in full.
struct NamedSize {
    int width, height;
};
constexpr NamedSize kNamedSizes[7] = {{160, 120}, {128, 96}, {176, 144}, {352, 288},
                                      {704, 576}, {240, 180}, {320, 240}};

}  // namespace

std::vector<uint8_t> SequenceHeaderAtom(int width, int height) {
    BitWriter bits;
    uint32_t code = 7;
    for (uint32_t i = 0; i < 7; ++i)
        if (kNamedSizes[i].width == width && kNamedSizes[i].height == height) code = i;
    bits.PutBits(3, code);
    if (code == 7) {
        bits.PutBits(12, uint32_t(width));
        bits.PutBits(12, uint32_t(height));
    }
    bits.PutBits(1, 1);  // half-pel vectors used
    bits.PutBits(1, 1);  // third-pel vectors used
    bits.PutBits(4, 0);  // reserved
    bits.PutBits(1, 1);  // low delay: pictures come out in coding order
    bits.PutBits(1, 0);  // reserved
    bits.PutBits(1, 0);  // no extra bytes
    bits.PutBits(1, 0);  // no watermark
    bits.AlignWithZeros();
    const std::vector<uint8_t> &header = bits.Bytes();
    std::vector<uint8_t> atom = {'S', 'E', 'Q', 'H'};
    const uint32_t size = uint32_t(header.size());
    for (int shift = 24; shift >= 0; shift -= 8) atom.push_back(uint8_t(size >> shift));
    atom.insert(atom.end(), header.begin(), header.end());
    return atom;
}

}  // namespace qtml::svq3
