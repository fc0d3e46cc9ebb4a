// The byte and bit rules the scan checks NAL units against.
#include "platform/qtml/repair/formats/nal_syntax.h"
#include "platform/qtml/repair/formats/rbsp_reader.h"

#include <gtest/gtest.h>

namespace {

using qtml::repair::NalBytesForbidden;
using qtml::repair::RbspReader;
using qtml::repair::SeiMessagesWellFormed;
using qtml::repair::UnescapedPayload;

// A whole NAL unit, header byte included, and whether its bytes break the rules. After two zeros a
// 0, 1 or 2 is forbidden, while 3 (the escape) and 4 pass. A unit that is empty or ends in a zero
// is forbidden too. An escape restarts the count of zeros, so 00 00 03 00 21 passes, but three
// zeros after the escape do not.
struct BytesCase {
    const char *name;
    std::vector<uint8_t> nal;
    bool forbidden;
};

class NalBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(NalBytes, Rules) { EXPECT_EQ(NalBytesForbidden(GetParam().nal.data(), GetParam().nal.size()), GetParam().forbidden); }

INSTANTIATE_TEST_SUITE_P(
    Units, NalBytes,
    ::testing::Values(BytesCase{"plain", {0x65, 0x88, 0x84, 0x21, 0xA0}, false},
                      BytesCase{"escaped_zeros", {0x65, 0x00, 0x00, 0x03, 0x00, 0x21}, false},
                      BytesCase{"zeros_then_four", {0x65, 0x00, 0x00, 0x04, 0x21}, false},
                      BytesCase{"last_byte_zero", {0x65, 0x88, 0x00}, true},
                      BytesCase{"three_zeros", {0x65, 0x00, 0x00, 0x00, 0x21}, true},
                      BytesCase{"start_code_inside", {0x65, 0x12, 0x00, 0x00, 0x01, 0x21}, true},
                      BytesCase{"zeros_then_two", {0x65, 0x00, 0x00, 0x02, 0x21}, true},
                      BytesCase{"zero_run_after_an_escape", {0x65, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x21}, true},
                      BytesCase{"empty", {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct SeiCase {
    const char *name;
    std::vector<uint8_t> rbsp;  // after the unit's header
    bool wellFormed;
};

// One message of 256 bytes: its size written 0xFF 0x01.
std::vector<uint8_t> LongMessage() {
    // Type byte, two size bytes, 256 bytes of payload and the stop bit's byte: 260 in all. The
    // size is 255 + 1, as 0xFF adds 255 and says that another size byte follows.
    std::vector<uint8_t> b(3 + 256 + 1, 0x11);
    b[0] = 0x05, b[1] = 0xFF, b[2] = 0x01, b.back() = 0x80;
    return b;
}

class Sei : public ::testing::TestWithParam<SeiCase> {};

TEST_P(Sei, Messages) { EXPECT_EQ(SeiMessagesWellFormed(GetParam().rbsp), GetParam().wellFormed); }

// The refused payloads each break one rule: a size of 9 with only two bytes left, a message that
// ends exactly at the end with no 0x80 after it, and a stop bit with no message before it.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Sei,
    ::testing::Values(SeiCase{"one_message", {0x05, 0x02, 0xAA, 0xBB, 0x80}, true},
                      SeiCase{"two_messages", {0x05, 0x01, 0xAA, 0x06, 0x01, 0x10, 0x80}, true},
                      SeiCase{"size_of_255_and_more", LongMessage(), true},
                      SeiCase{"size_past_the_end", {0x05, 0x09, 0xAA, 0x80}, false},
                      SeiCase{"no_stop_bit", {0x05, 0x01, 0xAA}, false},
                      SeiCase{"only_a_stop_bit", {0x80}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Rbsp, ExpGolombCodes) {
    // 1 | 010 | 011 | 00100 | 00111 | 0001000: ue 0, 1, 2, 3, 6, 7; read
    // back as se: 0, 1, -1, 2, -3, 4.
    const std::vector<uint8_t> bits = {0b10100110, 0b01000011, 0b10001000, 0b00000000};
    // The six codes take 1 + 3 + 3 + 5 + 5 + 7 = 24 bits, so the fourth byte is never needed and
    // overrun must stay false. 00111, for example, has two leading zeros and then 111, which gives
    // 7 - 1 = 6.
    RbspReader ue(bits.data(), bits.size());
    for (uint32_t want : {0u, 1u, 2u, 3u, 6u, 7u}) EXPECT_EQ(ue.Ue(), want);
    EXPECT_FALSE(ue.overrun());
    // A second reader starts again at the first bit. Odd codes k map to (k + 1) / 2 and even ones
    // to -k / 2, so 7 reads as 4 and 6 as -3.
    RbspReader se(bits.data(), bits.size());
    for (int32_t want : {0, 1, -1, 2, -3, 4}) EXPECT_EQ(se.Se(), want);
    // Only one byte is offered, so asking for nine bits runs one past the end, which the reader
    // reports through overrun().
    RbspReader past(bits.data(), 1);
    past.Bits(9);
    EXPECT_TRUE(past.overrun());
}

TEST(Rbsp, EscapesComeOut) {
    // Both 03 bytes that follow two zeros are dropped. The last 03 stays, because only one zero
    // has come since the second escape; a count not restarted there would drop it as well.
    const std::vector<uint8_t> nal = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x03};
    EXPECT_EQ(UnescapedPayload(nal.data(), nal.size(), 64), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03}));
    // The last argument caps the bytes returned: 64 leaves all seven, 2 cuts the result short.
    EXPECT_EQ(UnescapedPayload(nal.data(), nal.size(), 2).size(), 2u);
}

}  // namespace
