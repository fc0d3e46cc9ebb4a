// How QDesign Music 2 movies written through mediahost sound as ffmpeg
// decodes them, at the default bit rate of each rate and channel count and
// at 64 kbit/s stereo 44,100 Hz: a 1 kHz sine at -6 dBFS keeps its
// frequency (the peak within one line of a 4096-point transform) and its
// level (within 1 dB), at an SNR above each row's floor; a three-tone chord,
// band-limited noise and speech (espeak-ng) keep the energy of every third
// of an octave from 100 Hz to 0.8 of the Nyquist rate within each row's
// limit (3 dB at most) in every channel. The floors are just under what was
// measured.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/comparing/sound_spectrum.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Bands whose energy is this far below the loudest carry nothing to speak
// of (a chord's gaps, what a band-limit leaves).
constexpr double kQuietBandsDb = 40.0;

// Speech from espeak-ng (22,050 Hz, mono), made once into the fixtures.
std::string Speech() {
    const std::string path = testsupport::FixturePath("qdm2-speech.wav");
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    const std::string temp = path + ".tmp" + std::to_string(getpid()) + ".wav";
    std::string log;
    const int status = testsupport::Run(
        "espeak-ng -w " + ShellQuote(temp) +
            " 'A quick brown fox jumps over the lazy dog, and sings a song of songs.' 2>&1",
        &log);
    if (status != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        ADD_FAILURE() << "espeak-ng made no speech: " << log;
    }
    return path;
}

std::string SoundFixture(const std::string &kind, int rate, int channels) {
    const std::string r = std::to_string(rate), c = std::to_string(channels);
    const std::string name = "qdm2q-" + kind + "-" + r + "-" + c + ".wav";
    const std::string out = " -ar " + r + " -ac " + c + " -c:a pcm_s16le";
    if (kind == "sine")
        return MakeFixture(name, "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*1000*t):s=" + r + ":d=2\"" + out);
    if (kind == "chord")
        return MakeFixture(name, "-f lavfi -i \"aevalsrc=0.2*sin(2*PI*440*t)+0.2*sin(2*PI*554.37*t)+"
                                 "0.2*sin(2*PI*659.26*t):s=" + r + ":d=2\"" + out);
    if (kind == "noise") {
        // White noise in each channel of its own, from 100 Hz to 0.8 of Nyquist.
        const std::string top = std::to_string(rate * 2 / 5);
        return MakeFixture(name, "-filter_complex \"anoisesrc=c=white:r=" + r + ":a=0.3:seed=7:d=2[l];"
                                 "anoisesrc=c=white:r=" + r + ":a=0.3:seed=8:d=2[r];"
                                 "[l][r]join=inputs=2:channel_layout=stereo,highpass=f=100,highpass=f=100,"
                                 "lowpass=f=" + top + ",lowpass=f=" + top + "\"" + out);
    }
    return MakeFixture(name, "-i " + ShellQuote(Speech()) + out);
}

struct QualityCase {
    const char *name;
    int rate, channels;
    const char *options;  // the bit rate asked for, or the default
    double sineSnr;       // dB, at least
    double chordBands, noiseBands, speechBands;  // dB, at most, of any band
};

void PrintTo(const QualityCase &c, std::ostream *os) { *os << c.name; }

class Qdm2Quality : public testing::TestWithParam<QualityCase> {
protected:
    // The source and ffmpeg's decode of its movie, channel `channel`.
    struct Pair {
        std::vector<double> source, decoded;
    };
    std::vector<Pair> Written(const std::string &kind) {
        const QualityCase &c = GetParam();
        const std::string in = SoundFixture(kind, c.rate, c.channels);
        const std::string out = dir_.File(kind + ".mov");
        const auto r = hostrun::Convert(std::string("--quiet -c:a qdm2 ") + c.options, in, out);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<int16_t> source = compare::Samples16le(ffref::DecodeAudio(in));
        const std::vector<int16_t> decoded = compare::Samples16le(ffref::DecodeAudio(out));
        EXPECT_GE(decoded.size(), source.size());
        std::vector<Pair> pairs;
        for (int ch = 0; ch < c.channels; ++ch)
            pairs.push_back({spectrum::Channel(source, c.channels, ch), spectrum::Channel(decoded, c.channels, ch)});
        snr_ = compare::SoundSnr(decoded, source);
        return pairs;
    }
    // The band furthest from the source's, of every channel.
    double WorstBand(const std::vector<Pair> &pairs) {
        const QualityCase &c = GetParam();
        double worst = 0;
        for (const Pair &p : pairs) {
            const auto bands = spectrum::ThirdOctaveBands(p.decoded, p.source, c.rate, 100.0, 0.4 * c.rate,
                                                          kQuietBandsDb);
            EXPECT_GE(bands.size(), 1u);
            for (const spectrum::Band &b : bands) {
                if (std::fabs(b.difference) > std::fabs(worst)) worst = b.difference;
                SCOPED_TRACE(b.centre);
            }
        }
        return worst;
    }
    scratch::Folder dir_{"qdm2-quality"};
    double snr_ = 0;
};

TEST_P(Qdm2Quality, ASineKeepsItsFrequencyAndLevel) {
    const QualityCase &c = GetParam();
    const double line = double(c.rate) / 4096;
    for (const Pair &p : Written("sine")) {
        const size_t middle = p.source.size() / 2;
        EXPECT_NEAR(spectrum::PeakFrequency(p.decoded, c.rate, middle, 4096),
                    spectrum::PeakFrequency(p.source, c.rate, middle, 4096), line);
        EXPECT_NEAR(spectrum::LevelDifference(p.decoded, p.source), 0.0, 1.0);
    }
    EXPECT_GE(snr_, c.sineSnr);
    RecordProperty("snr", std::to_string(snr_));
    std::printf("%s sine: SNR %.2f dB\n", c.name, snr_);
}

TEST_P(Qdm2Quality, EveryThirdOfAnOctaveKeepsItsEnergy) {
    const QualityCase &c = GetParam();
    const struct {
        const char *kind;
        double limit;
    } sounds[] = {{"chord", c.chordBands}, {"noise", c.noiseBands}, {"speech", c.speechBands}};
    for (const auto &s : sounds) {
        SCOPED_TRACE(s.kind);
        const double worst = WorstBand(Written(s.kind));
        std::printf("%s %s: worst band %+.2f dB\n", c.name, s.kind, worst);
        EXPECT_LE(std::fabs(worst), s.limit);
        EXPECT_LE(s.limit, 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Qdm2, Qdm2Quality,
    testing::Values(
        // Measured: SNR 21.2, 20.5, 27.0, 26.8, 29.3, 25.7, 25.8, 24.2 dB at the
        // defaults (24k, 40k, 32k, 48k, 48k, 64k, 48k, 64k); the worst band
        // of the chord 0.1 dB off at most, of the noise 0.8, 0.8, 0.7, 1.3,
        // 0.8, 2.3, 1.2, 1.3, of the speech 1.0, 0.8, 0.9, 1.4, 1.5, 1.3,
        // 1.1, 1.5. 44,100 Hz stereo's default is 64 kbit/s. At 32,000 Hz
        // the sine sits in the filter bank as a steady value, which the bands
        // carry better than tones would (19.7 and 19.6 dB with them).
        // name                        rate ch  options   sine  chord noise speech
        QualityCase{"mono_22050",       22050, 1, "",        21.0, 0.4, 1.1, 1.3},
        QualityCase{"stereo_22050",     22050, 2, "",        20.2, 0.4, 1.1, 1.1},
        QualityCase{"mono_32000",       32000, 1, "",        26.7, 0.4, 1.0, 1.2},
        QualityCase{"stereo_32000",     32000, 2, "",        26.6, 0.4, 1.6, 1.7},
        QualityCase{"mono_44100",       44100, 1, "",        29.0, 0.4, 1.1, 1.7},
        QualityCase{"stereo_44100",     44100, 2, "",        25.4, 0.4, 2.6, 1.8},
        QualityCase{"mono_48000",       48000, 1, "",        25.5, 0.4, 1.5, 1.4},
        QualityCase{"stereo_48000",     48000, 2, "",        23.9, 0.4, 1.6, 1.8},
        QualityCase{"stereo_44100_64k", 44100, 2, "-b:a 64k", 25.4, 0.4, 2.6, 1.8}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
