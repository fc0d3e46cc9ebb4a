// The QDM2 encoder as a whole: the streams it writes (packet size and
// stated bit rate for each rate, channel count and bit rate asked for), the
// 'wave' atoms the decoders read, packets that libavcodec's decoder plays
// without an error for all kinds of sound, the sound kEncoderDelay samples
// late, and the tones it finds: a sine followed from packet to packet, each
// tone of a chord, a stereo tone once for both channels, and none in noise;
// and sines as libavcodec plays them, with tones where they pay.
#include "tests/qtml/qdm2/qdm2_decoding.h"

#include "platform/qtml/qdm2/encoder.h"
#include "platform/qtml/qdm2/tone_analysis.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

namespace {

using namespace qtml::qdm2;

struct SettingsCase {
    int rate, channels, asked;
    int packetBytes, bitRate, methodTable;
};

TEST(Qdm2Settings, PacketBytesAndTheStatedRateFollowTheRateAskedFor) {
    const SettingsCase cases[] = {
        // Defaults: 24k and 40k at 22,050 Hz, 32k and 48k at 32,000 Hz,
        // 48k and 64k from 44,100 Hz, 16k and 24k up to 16,000 Hz.
        {22050, 1, 0, 557, 23988, 0},    {22050, 2, 0, 928, 39966, 0},
        {32000, 1, 0, 512, 32000, 0},    {32000, 2, 0, 768, 48000, 0},
        {44100, 1, 0, 557, 47976, 0},    {44100, 2, 0, 742, 63911, 0},
        {48000, 1, 0, 512, 48000, 0},    {48000, 2, 0, 682, 63938, 0},
        {8000, 1, 0, 1024, 16000, 0},    {11025, 2, 0, 1114, 23988, 0},
        // Asked for: a whole number of bytes for each channel, and the
        // coding methods the decoders take at the rate stated.
        {44100, 2, 64000, 742, 63911, 0}, {44100, 2, 24000, 278, 23945, 0},
        {44100, 1, 128000, 1486, 127993, 2}, {44100, 2, 150000, 1740, 149871, 2},
        {48000, 2, 256000, 2730, 255938, 4}, {44100, 1, 96000, 1115, 96038, 1},
        // Beyond the range: 16 to 256 kbit/s, and at least 96 bytes a channel.
        {44100, 1, 1000, 186, 16021, 0},  {44100, 2, 900000, 2972, 255987, 4},
        {48000, 2, 16000, 192, 18000, 0},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.asked));
        StreamSettings s;
        ASSERT_TRUE(ChooseSettings(c.rate, c.channels, c.asked, &s));
        EXPECT_EQ(s.packetBytes, c.packetBytes);
        EXPECT_EQ(s.bitRate, c.bitRate);
        EXPECT_EQ(s.methodTable, c.methodTable);
        EXPECT_EQ(s.packetBytes % c.channels, 0);
    }
}

TEST(Qdm2Settings, RatesAndChannelsOutsideTheFormatAreRefused) {
    StreamSettings s;
    for (int rate : {7999, 48001, 96000, 0}) EXPECT_FALSE(ChooseSettings(rate, 2, 0, &s)) << rate;
    for (int channels : {0, 3, 6}) EXPECT_FALSE(ChooseSettings(44100, channels, 0, &s)) << channels;
}

// The decoder opens with the atoms and states the stream as they do; the
// atoms read back to the settings they were made from.
TEST(Qdm2Atoms, TheDecoderReadsTheStreamFromThem) {
    for (const auto &[rate, channels, asked] : {std::tuple{22050, 1, 0}, std::tuple{48000, 2, 128000}}) {
        const StreamSettings s = qdm2test::Settings(rate, channels, asked);
        const std::vector<uint8_t> atoms = WaveAtoms(s);
        StreamSettings read;
        ASSERT_TRUE(ReadWaveAtoms(atoms.data(), atoms.size(), &read));
        EXPECT_EQ(read.sampleRate, s.sampleRate);
        EXPECT_EQ(read.channels, s.channels);
        EXPECT_EQ(read.packetBytes, s.packetBytes);
        EXPECT_EQ(read.bitRate, s.bitRate);
        EXPECT_EQ(read.methodTable, s.methodTable);
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_QDM2);
        ASSERT_NE(codec, nullptr);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ctx->extradata = static_cast<uint8_t *>(av_mallocz(atoms.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, atoms.data(), atoms.size());
        ctx->extradata_size = int(atoms.size());
        EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
        EXPECT_EQ(ctx->sample_rate, rate);
        EXPECT_EQ(ctx->ch_layout.nb_channels, channels);
        EXPECT_EQ(ctx->bit_rate, s.bitRate);
        avcodec_free_context(&ctx);
    }
}

TEST(Qdm2Atoms, OthersAreNotTakenForAStreamOfThisEncoder) {
    const std::vector<uint8_t> atoms = WaveAtoms(qdm2test::Settings(44100, 2));
    StreamSettings read;
    // Cut short, another packet geometry, no channels.
    EXPECT_FALSE(ReadWaveAtoms(atoms.data(), 30, &read));
    std::vector<uint8_t> other = atoms;
    other[12 + 8 + 16 + 2] = 0x08;  // 2048 samples a packet
    EXPECT_FALSE(ReadWaveAtoms(other.data(), other.size(), &read));
    other = atoms;
    other[12 + 8 + 4 + 3] = 0;
    EXPECT_FALSE(ReadWaveAtoms(other.data(), other.size(), &read));
}

// --- Whole streams -------------------------------------------------------

enum class Kind { kSilence, kSquare, kNoise, kSine, kSweep, kClicks };

std::vector<int16_t> SoundOf(Kind kind, int rate, int channels, double seconds, unsigned seed = 3) {
    const size_t frames = size_t(seconds * rate);
    std::vector<int16_t> pcm(frames * size_t(channels));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> white(-32768, 32767);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / rate;
            double v = 0;
            switch (kind) {
            case Kind::kSilence: break;
            case Kind::kSquare: v = std::sin(2 * M_PI * 300 * t) >= 0 ? 32767 : -32768; break;
            case Kind::kNoise: v = white(random); break;
            case Kind::kSine: v = 16000 * std::sin(2 * M_PI * 1000 * t + c); break;
            case Kind::kSweep: v = 12000 * std::sin(2 * M_PI * (50 * t + 0.5 * (rate / 2.2) * t * t / seconds)); break;
            case Kind::kClicks: v = i % 3000 == 0 ? 30000 : 0; break;
            }
            pcm[i * size_t(channels) + size_t(c)] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    return pcm;
}

struct StreamCase {
    const char *name;
    int rate, channels, bitRate;
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class Qdm2Streams : public testing::TestWithParam<StreamCase> {};

// Every kind of sound, from silence to full-scale noise and a clipped
// square, plays without an error, to the last packet of the sound.
TEST_P(Qdm2Streams, PlayWithoutAnErrorToTheEnd) {
    const StreamCase &c = GetParam();
    const StreamSettings settings = qdm2test::Settings(c.rate, c.channels, c.bitRate);
    for (Kind kind : {Kind::kSilence, Kind::kSquare, Kind::kNoise, Kind::kSine, Kind::kSweep, Kind::kClicks}) {
        SCOPED_TRACE(int(kind));
        const std::vector<int16_t> pcm = SoundOf(kind, c.rate, c.channels, 1.2);
        const auto packets = qdm2test::Encode(settings, pcm, 1000);
        const size_t frames = pcm.size() / size_t(c.channels);
        EXPECT_EQ(packets.size(), Encoder::PacketsFor(frames));
        const qdm2test::Played played = qdm2test::Decode(settings, packets);
        ASSERT_TRUE(played.opened);
        EXPECT_EQ(played.errors, 0);
        EXPECT_EQ(played.samples.size(), packets.size() * kPacketSamples * size_t(c.channels));
        if (kind == Kind::kSilence) {
            int loudest = 0;
            for (int16_t s : played.samples) loudest = std::max(loudest, std::abs(int(s)));
            EXPECT_LE(loudest, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Qdm2, Qdm2Streams,
                         testing::Values(StreamCase{"mono_8000_lowest", 8000, 1, 16000},
                                         StreamCase{"mono_22050", 22050, 1, 0},
                                         StreamCase{"stereo_44100", 44100, 2, 0},
                                         StreamCase{"stereo_48000_highest", 48000, 2, 256000},
                                         StreamCase{"mono_48000_lowest", 48000, 1, 16000},
                                         StreamCase{"stereo_44100_lowest", 44100, 2, 16000}),
                         [](const auto &info) { return std::string(info.param.name); });

// The sound handed over at once or in blocks of any size makes the same
// packets.
TEST(Qdm2Blocks, TheSameSoundInAnyBlocksMakesTheSamePackets) {
    const StreamSettings settings = qdm2test::Settings(32000, 2);
    const std::vector<int16_t> pcm = SoundOf(Kind::kSweep, 32000, 2, 1.5);
    const auto whole = qdm2test::Encode(settings, pcm, pcm.size());
    EXPECT_EQ(whole.size(), Encoder::PacketsFor(pcm.size() / 2));
    for (size_t chunk : {size_t(1), size_t(777), size_t(4096), size_t(10000)}) EXPECT_TRUE(qdm2test::Encode(settings, pcm, chunk) == whole) << chunk;
}

// A burst of noise comes out kEncoderDelay samples after it went in: the
// delay the track's edit leaves out.
TEST(Qdm2Delay, TheDecoderPlaysTheSoundTheEncodersDelayLate) {
    const int rate = 44100;
    std::vector<int16_t> pcm(size_t(rate), 0);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 6000.0);
    for (size_t i = 20000; i < 24000; ++i) pcm[i] = int16_t(std::clamp(noise(random), -32000.0, 32000.0));
    const StreamSettings settings = qdm2test::Settings(rate, 1, 128000);
    const qdm2test::Played played = qdm2test::Decode(settings, qdm2test::Encode(settings, pcm));
    ASSERT_GE(played.samples.size(), pcm.size() + kEncoderDelay);
    int best = 0;
    double bestCorrelation = -1;
    for (int lag = 0; lag < 1200; ++lag) {
        double sum = 0;
        for (size_t i = 19000; i < 25000; ++i) sum += double(pcm[i]) * played.samples[i + size_t(lag)];
        if (sum > bestCorrelation) {
            bestCorrelation = sum;
            best = lag;
        }
    }
    EXPECT_EQ(best, kEncoderDelay);
}

// --- Tones ---------------------------------------------------------------

// The tones of `packets` packets of `sound` (one vector a channel) at
// `rate`, played as the encoder plays them: each packet's tones taken out
// of what is left.
std::vector<std::vector<CodedTone>> TonesOf(const std::vector<std::vector<float>> &sound, int rate, int packets,
                                            double *leftShare = nullptr) {
    const int channels = int(sound.size());
    ToneAnalyzer analyzer(qdm2test::Settings(rate, channels));
    std::vector<std::vector<float>> remainder = sound;
    std::vector<std::vector<CodedTone>> found;
    const size_t start = kToneStart;
    for (int m = 0; m < packets; ++m) {
        const size_t at = size_t(m) * kPacketSamples;
        const float *s[2] = {sound[0].data() + at, sound[size_t(channels - 1)].data() + at};
        float *r[2] = {remainder[0].data() + at, remainder[size_t(channels - 1)].data() + at};
        found.push_back(analyzer.Analyze(s, r, 1 << 20));
    }
    if (leftShare) {
        // What the tones leave where they all overlap fully (after the first).
        double left = 0, all = 0;
        for (int c = 0; c < channels; ++c)
            for (size_t i = start + kPacketSamples; i < size_t(packets) * kPacketSamples; ++i) {
                left += double(remainder[size_t(c)][i]) * remainder[size_t(c)][i];
                all += double(sound[size_t(c)][i]) * sound[size_t(c)][i];
            }
        *leftShare = left / all;
    }
    return found;
}

std::vector<float> Sines(const std::vector<std::pair<double, double>> &tones, int rate, int packets,
                         double noiseRms = 0, unsigned seed = 1) {
    std::vector<float> s(size_t(packets + 2) * kPacketSamples + 2 * kFrameSamples, 0.0f);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noiseRms > 0 ? noiseRms : 1.0);
    for (size_t i = 0; i < s.size(); ++i) {
        double v = noiseRms > 0 ? noise(random) : 0.0;
        for (const auto &[frequency, amplitude] : tones) v += amplitude * std::sin(2 * M_PI * frequency * double(i) / rate);
        s[i] = float(v);
    }
    return s;
}

// The tone bin of `frequency` in steps of a long tone's position.
int PositionOf(double frequency, int rate) { return int(std::lround(frequency / rate * 512 * 16 - 0.5)); }

TEST(Qdm2Tones, ASineIsFollowedFromPacketToPacket) {
    const int rate = 44100;
    double left = 1;
    const auto found = TonesOf({Sines({{1000.0, 16000.0}}, rate, 8)}, rate, 8, &left);
    for (size_t m = 0; m < found.size(); ++m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(found[m].size(), 1u);
        EXPECT_EQ(found[m][0].duration, 0);
        EXPECT_NEAR(found[m][0].position, PositionOf(1000.0, rate), 1);
        if (m > 0) {
            EXPECT_EQ(found[m][0].position, found[m - 1][0].position);
        }
    }
    // The tones carry the sine: what they leave is 17 dB down (the bands
    // code that).
    EXPECT_LT(left, 0.02);
}

TEST(Qdm2Tones, EachToneOfAChordIsFound) {
    const int rate = 32000;
    const std::vector<std::pair<double, double>> chord = {{440.0, 6000.0}, {554.37, 6000.0}, {659.26, 6000.0}};
    double left = 1;
    const auto found = TonesOf({Sines(chord, rate, 6, 50.0)}, rate, 6, &left);
    for (size_t m = 0; m < found.size(); ++m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(found[m].size(), 3u);
        std::vector<int> positions;
        for (const CodedTone &t : found[m]) positions.push_back(t.position);
        std::sort(positions.begin(), positions.end());
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(positions[i], PositionOf(chord[i].first, rate), 1);
    }
    // 9 dB down: the tones' positions fall further from these frequencies.
    EXPECT_LT(left, 0.12);
}

TEST(Qdm2Tones, AToneInBothChannelsIsCodedOnceForBoth) {
    const int rate = 48000;
    // 6 dB apart: two steps of level.
    const auto found = TonesOf({Sines({{3000.0, 4000.0}}, rate, 4), Sines({{3000.0, 8000.0}}, rate, 4)}, rate, 4);
    for (size_t m = 1; m < found.size(); ++m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(found[m].size(), 1u);
        const CodedTone &t = found[m][0];
        EXPECT_TRUE(t.stereo);
        EXPECT_EQ(t.channel, 1) << "the louder channel first";
        EXPECT_NEAR(t.stereoLevelDrop, 2, 1);
    }
}

TEST(Qdm2Tones, NoiseIsNotTakenForTones) {
    const int rate = 44100;
    size_t tones = 0;
    const int packets = 10;
    for (const auto &packet : TonesOf({Sines({}, rate, packets, 3000.0, 5)}, rate, packets)) tones += packet.size();
    EXPECT_LE(tones, size_t(packets)) << "a tone a packet at most, on average";
}

// Sines as libavcodec plays them. A tone plays only where it leaves the
// bands less to get wrong: a sine at a multiple of the rate over 32 sits in
// the filter bank as a steady value, which the bands code better than what
// a quantized tone leaves of it, so its tones stop once the first packets
// have shown that (before, it kept 20 dB); elsewhere tones carry the sine.
struct SineCase {
    const char *name;
    int rate;
    double frequency;
    double snr;  // dB, at least: just under what was measured
};

void PrintTo(const SineCase &c, std::ostream *os) { *os << c.name; }

class Qdm2Sines : public testing::TestWithParam<SineCase> {};

TEST_P(Qdm2Sines, KeepTheirSnr) {
    const SineCase &c = GetParam();
    std::vector<int16_t> pcm(size_t(2 * c.rate));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(16384.0 * std::sin(2 * M_PI * c.frequency * double(i) / c.rate)));
    const StreamSettings settings = qdm2test::Settings(c.rate, 1);
    const qdm2test::Played played = qdm2test::Decode(settings, qdm2test::Encode(settings, pcm));
    ASSERT_TRUE(played.opened);
    EXPECT_EQ(played.errors, 0);
    ASSERT_GE(played.samples.size(), pcm.size() + size_t(kEncoderDelay));
    double signal = 0, noise = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double d = double(played.samples[i + size_t(kEncoderDelay)]) - pcm[i];
        signal += double(pcm[i]) * pcm[i];
        noise += d * d;
    }
    const double snr = 10 * std::log10(signal / noise);
    EXPECT_GE(snr, c.snr);
    std::printf("%s: SNR %.2f dB\n", c.name, snr);
}

INSTANTIATE_TEST_SUITE_P(
    Mono, Qdm2Sines,
    testing::Values(
        // Measured: 27.0, 27.7, 29.3, 21.2, 17.1 dB.
        // Held steady by the filter bank: the bands carry them.
        SineCase{"steady_1000_at_32000", 32000, 1000.0, 26.7},
        SineCase{"steady_1500_at_48000", 48000, 1500.0, 27.4},
        // Carried by tones.
        SineCase{"toned_1000_at_44100", 44100, 1000.0, 29.0},
        SineCase{"toned_1000_at_22050", 22050, 1000.0, 21.0},
        SineCase{"toned_1250_at_32000", 32000, 1250.0, 16.9}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
