// QDM2's bitstream as the encoder writes it against libavcodec's decoder:
// the decoder plays exactly what the encoder's own model of it says, for
// tones of every duration and kind of position, for band coefficients of
// every coding method (one channel and two, coded apart and together), and
// where the bits of a part run out and the decoder turns to noise.
#include "tests/qtml/qdm2/qdm2_decoding.h"

#include "platform/qtml/qdm2/band_coefficients.h"
#include "platform/qtml/qdm2/band_levels.h"
#include "platform/qtml/qdm2/filter_bank.h"
#include "platform/qtml/qdm2/packet_layout.h"
#include "platform/qtml/qdm2/tone_coding.h"
#include "platform/qtml/qdm2/tone_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace {

using namespace qtml::qdm2;

// Settings of a packet big enough to code every band in full; the stated
// bit rate picks the decoder's coding methods.
StreamSettings WideOpen(int channels, int bitRate) {
    StreamSettings s;
    s.sampleRate = 44100;
    s.channels = channels;
    s.packetBytes = 6000;
    s.bitRate = bitRate;
    // The method tables by bit rate, as the decoders choose them.
    const int step = channels == 1 ? 80 : 100;
    s.methodTable = 0;
    for (int limit : {1000, 1440, 1760, 2240})
        if (step * limit < bitRate) ++s.methodTable;
    return s;
}

// The largest difference between two runs of samples.
double MostApart(const std::vector<int16_t> &a, const std::vector<double> &b) {
    double most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

// --- Tones -------------------------------------------------------------

struct ToneCase {
    const char *name;
    int channels;
    std::vector<CodedTone> tones;
};

void PrintTo(const ToneCase &c, std::ostream *os) { *os << c.name; }

CodedTone Tone(int duration, int slot, int position, int level, int phase, int channel = 0) {
    CodedTone t;
    t.duration = duration;
    t.slot = slot;
    t.position = position;
    t.level = level;
    t.phase = phase;
    t.channel = channel;
    return t;
}

CodedTone StereoTone(int position, int level, int phase, int channel, int levelDrop, int phaseDrop) {
    CodedTone t = Tone(0, 0, position, level, phase, channel);
    t.stereo = true;
    t.stereoLevelDrop = levelDrop;
    t.stereoPhaseDrop = phaseDrop;
    return t;
}

class ToneBits : public testing::TestWithParam<ToneCase> {};

// The tones, written into the first of three packets, play as their shapes
// at their amplitudes say, from their start frames on; nothing else plays.
TEST_P(ToneBits, PlayAsTheirShapesSay) {
    const ToneCase &c = GetParam();
    const StreamSettings settings = WideOpen(c.channels, 64000);
    BitWriter bits;
    WriteTones(c.tones, c.channels, bits);
    std::vector<std::vector<uint8_t>> packets = {LayOutPacket({{Part::kTones, bits.Bytes()}}, 600)};
    packets.push_back(LayOutPacket({}, 600));
    packets.push_back(LayOutPacket({}, 600));
    StreamSettings decoded = settings;
    decoded.packetBytes = 600;
    const qdm2test::Played played = qdm2test::Decode(decoded, packets);
    ASSERT_TRUE(played.opened);
    EXPECT_EQ(played.errors, 0);
    std::vector<double> expected(played.samples.size(), 0.0);
    for (const CodedTone &t : c.tones) {
        const ToneShapeWaves waves = ShapeWaves(t.duration, t.position);
        const size_t start = size_t(ToneStartFrame(t.duration, t.slot)) * kFrameSamples;
        for (int channel = 0; channel < c.channels; ++channel) {
            std::complex<double> a;
            if (channel == t.channel) a = ToneAmplitude(t.level, t.phase);
            else if (t.stereo) a = ToneAmplitude(t.level - t.stereoLevelDrop, (t.phase - t.stereoPhaseDrop) & 7);
            else continue;
            for (size_t n = 0; n < waves.real.size(); ++n) {
                const size_t at = (start + n) * size_t(c.channels) + size_t(channel);
                if (at < expected.size()) expected[at] += a.real() * waves.real[n] + a.imag() * waves.imaginary[n];
            }
        }
    }
    double loudest = 0;
    for (double v : expected) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 1000.0) << "the tones play at all";
    EXPECT_LT(loudest, 27000.0) << "below where the decoder starts to clip";
    // The decoder truncates to whole samples.
    EXPECT_LE(MostApart(played.samples, expected), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Qdm2, ToneBits,
    testing::Values(
        // A long tone between bins, at bins 1 and 0 (whose lines fold over
        // bin 0), at bin 61 (two lines only) and at the highest bin played.
        ToneCase{"long", 1, {Tone(0, 0, 373, 30, 3)}},
        ToneCase{"long_bin_1", 1, {Tone(0, 0, 25, 28, 6)}},
        ToneCase{"long_bin_0", 1, {Tone(0, 0, 3, 28, 1)}},
        ToneCase{"long_two_lines", 1, {Tone(0, 0, 983, 26, 4)}},
        ToneCase{"long_highest", 1, {Tone(0, 0, 253 * 16 + 15, 25, 2)}},
        // Shorter tones in later slots, two in one slot (a position step).
        ToneCase{"every_duration", 1,
                 {Tone(1, 1, 40 * 8 + 3, 26, 5), Tone(2, 3, 70 * 4 + 1, 24, 2), Tone(2, 3, 75 * 4, 25, 7),
                  Tone(3, 6, 100 * 2 + 1, 26, 7), Tone(3, 0, 2, 25, 0)}},
        // Many in one list, levels far apart in one frequency region.
        ToneCase{"chord", 1, {Tone(0, 0, 100, 26, 0), Tone(0, 0, 130, 14, 5), Tone(0, 0, 131, 27, 2),
                              Tone(0, 0, 2000, 12, 3)}},
        // Two channels: a tone in each, and one played in both.
        ToneCase{"stereo", 2, {Tone(0, 0, 373, 27, 3, 1), Tone(0, 0, 500, 26, 1, 0),
                               StereoTone(800, 27, 6, 1, 2, 3)}}),
    [](const auto &info) { return std::string(info.param.name); });

// A tone's sound moved by whole bins is the sound of the tone that many
// bins up, for every duration, fraction and kind of shape (the encoder makes
// its tones' shapes so).
TEST(ToneShapes, MovedByWholeBinsAreTheTonesThatManyBinsUp) {
    for (int duration = 0; duration < 4; ++duration)
        for (const int bin : {1, 3, 40, 60, 200}) {
            const int steps = 1 << (4 - duration);
            for (int fraction = 0; fraction < steps; fraction += std::max(1, steps / 4)) {
                const int base = ShapeBase(duration, bin);
                SCOPED_TRACE(std::to_string(duration) + " " + std::to_string(bin) + " " + std::to_string(fraction));
                const ToneShapeWaves moved = ShiftWaves(ShapeWaves(duration, base * steps + fraction), bin - base);
                const ToneShapeWaves direct = ShapeWaves(duration, bin * steps + fraction);
                double most = 0, loudest = 0;
                for (size_t n = 0; n < direct.real.size(); ++n) {
                    most = std::max({most, double(std::fabs(moved.real[n] - direct.real[n])),
                                     double(std::fabs(moved.imaginary[n] - direct.imaginary[n]))});
                    loudest = std::max(loudest, double(std::fabs(direct.real[n])));
                }
                EXPECT_GT(loudest, 0.1);
                EXPECT_LT(most, 1e-4 * loudest);
            }
        }
}

// --- Band coefficients ---------------------------------------------------

// A second of filter-bank rows of a sound with some of everything: noise,
// a low and a high sine, and an onset.
std::vector<std::vector<float>> BandRowsOf(int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t samples = kPacketSamples + kFilterDelay + 32;
    std::vector<std::vector<float>> rows(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        std::vector<float> sound(samples);
        for (size_t i = 0; i < samples; ++i) {
            double v = 600 * noise(random) + 3500 * std::sin(0.07 * double(i) + c) +
                       1800 * std::sin(1.9 * double(i));
            if (i > samples / 2) v += 2500 * noise(random);
            sound[i] = float(v);
        }
        AnalysisBank bank;
        // Rows of the packet whose sound comes out kFilterDelay later.
        rows[size_t(c)].resize(size_t(kRows) * kFilterBands);
        for (int r = 0; r < kRows; ++r)
            bank.Analyze(sound.data() + kFilterDelay + r * 32, rows[size_t(c)].data() + size_t(r) * kFilterBands);
    }
    return rows;
}

// Levels that fit each segment's peak, with the bands from `silentFrom` on
// silent.
ChannelLevels PeakLevels(const float (*rows)[kFilterBands], int silentFrom) {
    int wanted[kBands][kSegments];
    for (int b = 0; b < kBands; ++b)
        for (int s = 0; s < kSegments; ++s) {
            double peak = 0;
            for (int r = s * 16; r < s * 16 + 16; ++r) peak = std::max(peak, double(std::fabs(rows[r][b])));
            int level = 0;
            while (level < 46 && LevelAmplitude(level) < peak) ++level;
            wanted[b][s] = b >= silentFrom ? kSilent : level;
        }
    return ChooseLevels(wanted, 3.0);
}

// The levels and coefficients of one packet of `rows`, the bands from
// `silentFrom` on silent.
struct BandCoding {
    ChannelLevels levels[2];
    float amplitudes[2][kBands][kLevelSlots];
    CoefficientCoding coding;
};

std::unique_ptr<BandCoding> CodingOf(const StreamSettings &settings, const std::vector<std::vector<float>> &rows,
                                     const bool *joint, int silentFrom) {
    auto made = std::make_unique<BandCoding>();
    made->coding.channelCount = settings.channels;
    made->coding.methodTable = settings.methodTable;
    for (int b = 0; b < kBands; ++b) made->coding.joint[b] = joint[b];
    for (int c = 0; c < settings.channels; ++c) {
        const auto *values = reinterpret_cast<const float (*)[kFilterBands]>(rows[size_t(c)].data());
        made->levels[c] = PeakLevels(values, silentFrom);
        for (int b = 0; b < kBands; ++b)
            for (int slot = 0; slot < kLevelSlots; ++slot)
                made->amplitudes[c][b][slot] = LevelAmplitude(LevelIndex(made->levels[c], b, slot / 8));
        made->coding.channels[c] = ChannelCoefficients{values, made->amplitudes[c]};
    }
    return made;
}

struct BandPacket {
    std::vector<uint8_t> bytes;
    std::unique_ptr<PlayedCoefficients[]> played{new PlayedCoefficients[2]};
};

// The packet, its coefficients in about `capacityBits` (the low part's 13
// method bits aside): the low bands take what they need first. Parts are
// whole bytes, and the decoder reads every bit of them: the coder is given
// exactly those (the low part at least the 32 bits from which the decoder
// takes the methods).
BandPacket MakeBandPacket(const StreamSettings &settings, const BandCoding &band, size_t capacityBits) {
    BitWriter first, second, low, high;
    WriteBandLevels(band.levels, settings.channels, first);
    WriteLevelDetail(band.levels, settings.channels, second);
    BandPacket packet;
    low.Bits(4, 13);
    // The decoder's noise, from the start of its table.
    int noise = 0;
    const size_t lowNeed = std::min(capacityBits, CoefficientBits(band.coding, 0, 8));
    const size_t lowBytes = std::max<size_t>(4, (lowNeed + 13 + 7) / 8);
    WriteCoefficients(band.coding, 0, 8, lowBytes * 8 - 13, low, packet.played.get(), &noise);
    const size_t highBytes = capacityBits > lowNeed ? (capacityBits - lowNeed) / 8 : 0;
    if (highBytes > 0)
        WriteCoefficients(band.coding, 8, kBands, highBytes * 8, high, packet.played.get(), &noise);
    else
        PlayAbsentPart(band.coding, 8, kBands, packet.played.get(), &noise);
    EXPECT_LE(low.BitCount(), lowBytes * 8);
    EXPECT_LE(high.BitCount(), highBytes * 8);
    std::vector<uint8_t> lowPart = low.Bytes(), highPart = high.Bytes();
    lowPart.resize(lowBytes, 0);
    highPart.resize(highBytes, 0);
    std::vector<SubPacket> parts = {{Part::kBandLevels, first.Bytes()},
                                    {Part::kLevelDetail, second.Bytes()},
                                    {Part::kLowSamples, lowPart}};
    if (!highPart.empty()) parts.push_back({Part::kHighSamples, highPart});
    packet.bytes = LayOutPacket(parts, size_t(settings.packetBytes));
    return packet;
}

// What the coefficients (the decoder's noise among them) play through the
// filter bank.
std::vector<double> Synthesized(const PlayedCoefficients *played, int channels) {
    std::vector<double> out(size_t(kPacketSamples) * size_t(channels), 0.0);
    for (int c = 0; c < channels; ++c) {
        SynthesisBank bank;
        for (int r = 0; r < kRows; ++r) {
            float bands[kFilterBands] = {}, samples[32];
            for (int b = 0; b < kBands; ++b) bands[b] = played[c].value[r][b];
            bank.Synthesize(bands, samples);
            for (int i = 0; i < 32; ++i) out[size_t(r * 32 + i) * size_t(channels) + size_t(c)] = samples[i];
        }
    }
    return out;
}

struct MethodCase {
    const char *name;
    int channels;
    int bitRate;  // the stated rate picks the methods
    bool joint;   // stereo bands 12..23 coded once
};

void PrintTo(const MethodCase &c, std::ostream *os) { *os << c.name; }

class BandCoefficients : public testing::TestWithParam<MethodCase> {};

// Every band coded in full plays, through the decoder's filter bank, as
// the encoder's coefficients and levels say.
TEST_P(BandCoefficients, PlayAsTheModelSays) {
    const MethodCase &c = GetParam();
    const StreamSettings settings = WideOpen(c.channels, c.bitRate);
    const auto rows = BandRowsOf(c.channels, 5);
    bool joint[kBands] = {};
    for (int b = 12; b < 24; ++b) joint[b] = c.joint && b % 3 != 0;
    const auto band = CodingOf(settings, rows, joint, kBands);
    const BandPacket packet = MakeBandPacket(settings, *band, size_t(8) * settings.packetBytes / 2);
    for (int ch = 0; ch < c.channels; ++ch)
        for (int r = 0; r < kRows; ++r)
            for (int b = 0; b < kBands; ++b) ASSERT_FALSE(packet.played[ch].noise[r][b]) << "all coded: " << ch << " " << r << " " << b;
    const qdm2test::Played played = qdm2test::Decode(settings, {packet.bytes});
    ASSERT_TRUE(played.opened);
    EXPECT_EQ(played.errors, 0);
    const std::vector<double> model = Synthesized(packet.played.get(), c.channels);
    ASSERT_EQ(played.samples.size(), model.size());
    double loudest = 0;
    for (double v : model) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 5000.0);
    EXPECT_LT(loudest, 27000.0) << "below where the decoder starts to clip";
    EXPECT_LE(MostApart(played.samples, model), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Qdm2, BandCoefficients,
    testing::Values(
        // Method tables 0 to 4 (by the stated rate) reach every method:
        // predicted, 8-level, 5-level, 3-level (and its zero coding), sign.
        MethodCase{"mono_table_0", 1, 64000, false}, MethodCase{"mono_table_2", 1, 128000, false},
        MethodCase{"mono_table_3", 1, 160000, false}, MethodCase{"mono_table_4", 1, 200000, false},
        MethodCase{"stereo_apart", 2, 64000, false}, MethodCase{"stereo_joint", 2, 64000, true},
        MethodCase{"stereo_table_4_joint", 2, 250000, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Where the coefficients' bits run out inside a band, the decoder plays
// its noise from the group it cannot read on: the coder stops exactly there
// (also where a code would not fit what is left) and plays the same noise
// in its model, so the decoder plays just what the model says. Every bit
// count over a stretch of each method's band is tried.
TEST(CoefficientBudget, EndsWhereTheDecoderStopsReading) {
    struct Stretch {
        const char *method;
        int band;      // the band the bits run out in
        int channels;  // stereo reaches the joint bands' flags and signs
    };
    const Stretch stretches[] = {{"predicted", 0, 1}, {"8-level", 1, 1}, {"5-level", 2, 1},
                                 {"3-level", 5, 1},   {"no high part", 8, 1}, {"sign", 9, 1},
                                 {"joint", 13, 2},    {"always joint", 25, 2}};
    for (const Stretch &s : stretches) {
        SCOPED_TRACE(s.method);
        const StreamSettings settings = WideOpen(s.channels, 64000);
        const auto rows = BandRowsOf(s.channels, 9);
        bool joint[kBands] = {};
        for (int b = 12; b < 24; ++b) joint[b] = b % 2 == 1;
        const auto band = CodingOf(settings, rows, joint, kBands);
        // The bits of the bands below the one the stretch is in.
        const size_t before = s.band < 8 ? CoefficientBits(band->coding, 0, s.band)
                                         : CoefficientBits(band->coding, 0, 8) +
                                               CoefficientBits(band->coding, 8, s.band);
        for (size_t extra = 0; extra < 96; extra += 3) {
            SCOPED_TRACE(extra);
            const BandPacket packet = MakeBandPacket(settings, *band, before + extra);
            int noiseRows = 0;
            for (int r = 0; r < kRows; ++r) noiseRows += packet.played[0].noise[r][s.band];
            EXPECT_GT(noiseRows, 0) << "the bits run out in the band";
            const qdm2test::Played played = qdm2test::Decode(settings, {packet.bytes});
            ASSERT_TRUE(played.opened);
            EXPECT_EQ(played.errors, 0);
            EXPECT_LE(MostApart(played.samples, Synthesized(packet.played.get(), s.channels)), 2.0);
        }
    }
}

}  // namespace
