// Uncompressed sound layouts: as the user writes them, and as guessed from
// the bytes of a sound.
#include "platform/qtml/repair/formats/pcm_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using qtml::repair::PcmLayout;

// One text given to ParseAudioFormat and what must come back. A rate or channel count the text
// leaves out is expected as 0, so "s16le" gives 16 bits, 0, 0. When `valid` is false the remaining
// fields are placeholders that no check reads.
struct FormatCase {
    const char *text;
    bool valid;
    int bits, rate, channels;
    bool bigEndian, isFloat;
};

class AudioFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormat, Parses) {
    const FormatCase &c = GetParam();
    PcmLayout l;
    std::string why;
    ASSERT_EQ(qtml::repair::ParseAudioFormat(c.text, &l, &why), c.valid) << why;
    // A refused text must come with a reason, and the layout is not looked at, so the parser may
    // leave it in whatever state it had reached.
    if (!c.valid) {
        EXPECT_FALSE(why.empty());
        return;
    }
    EXPECT_EQ(l.bits, c.bits);
    EXPECT_EQ(l.sampleRate, c.rate);
    EXPECT_EQ(l.channels, c.channels);
    EXPECT_EQ(l.bigEndian, c.bigEndian);
    EXPECT_EQ(l.isFloat, c.isFloat);
}

INSTANTIATE_TEST_SUITE_P(Texts, AudioFormat,
                         ::testing::Values(FormatCase{"s16le", true, 16, 0, 0, false, false},
                                           FormatCase{"s16be:48000", true, 16, 48000, 0, true, false},
                                           FormatCase{"s24le:44100:2", true, 24, 44100, 2, false, false},
                                           FormatCase{"f32be:32000:1", true, 32, 32000, 1, true, true},
                                           FormatCase{"s16", false, 0, 0, 0, false, false},
                                           FormatCase{"s16le:fast", false, 0, 0, 0, false, false},
                                           FormatCase{"s16le:48000:0", false, 0, 0, 0, false, false},
                                           FormatCase{"s16le:96000", false, 0, 0, 0, false, false},
                                           FormatCase{"", false, 0, 0, 0, false, false}));

// A second of a 440 Hz tone (and 550 Hz on a second channel) in `layout`.
std::vector<uint8_t> Tone(int bits, bool bigEndian, int channels, bool sameChannels) {
    std::vector<uint8_t> out;
    const int width = bits / 8;
    for (int n = 0; n < 48000; ++n) {
        for (int c = 0; c < channels; ++c) {
            const double f = (c == 0 || sameChannels) ? 440 : 550;
            // The peak is 0.4 of full scale, about 13107 at 16 bits and 3355443 at 24, so no
            // sample overflows the signed range of its width.
            const int64_t v = std::llround(0.4 * std::sin(2 * M_PI * f * n / 48000) * double(int64_t(1) << (bits - 1)));
            for (int b = 0; b < width; ++b) {
                // For 24 bits the shifts run 16, 8, 0 when big-endian and 0, 8, 16 when
                // little-endian.
                const int shift = 8 * (bigEndian ? width - 1 - b : b);
                // Going through uint64_t keeps the two's complement bits of negative samples: -2
                // at 16 bits little-endian is written FE FF.
                out.push_back(uint8_t(uint64_t(v) >> shift));
            }
        }
    }
    return out;
}

// A tone to generate, which is also the answer expected. `sameChannels` matters only with a second
// channel, since channel 0 is 440 Hz either way.
struct GuessCase {
    const char *name;
    int bits;
    bool bigEndian;
    int channels;
    bool sameChannels;
};

class GuessedLayout : public ::testing::TestWithParam<GuessCase> {};

TEST_P(GuessedLayout, FromTheBytes) {
    const GuessCase &c = GetParam();
    PcmLayout l;
    // ASSERT stops here when no layout is found, as the fields of `l` would then mean nothing. The
    // rate and isFloat are not compared.
    ASSERT_TRUE(qtml::repair::GuessPcmLayout(Tone(c.bits, c.bigEndian, c.channels, c.sameChannels), {}, &l));
    EXPECT_EQ(l.bits, c.bits);
    EXPECT_EQ(l.bigEndian, c.bigEndian);
    EXPECT_EQ(l.channels, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Tones, GuessedLayout,
                         ::testing::Values(GuessCase{"s16le_mono", 16, false, 1, false},
                                           GuessCase{"s16be_mono", 16, true, 1, false},
                                           GuessCase{"s16le_stereo", 16, false, 2, false},
                                           GuessCase{"s16be_stereo_alike", 16, true, 2, true},
                                           GuessCase{"s24le_mono", 24, false, 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GuessedLayout, NoiseIsNoSound) {
    // The fixed seed gives the same 65536 bytes on every run, so a failure can be repeated. The
    // guess has to refuse them rather than settle for its least bad layout.
    std::mt19937 random(3);
    std::vector<uint8_t> noise(1 << 16);
    for (uint8_t &b : noise) b = uint8_t(random());
    PcmLayout l;
    EXPECT_FALSE(qtml::repair::GuessPcmLayout(noise, {}, &l));
}

}  // namespace
