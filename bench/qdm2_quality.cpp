// The figures bench_qdm2_movies.sh prints for a QDesign Music 2 movie: the
// source and ffmpeg's decode of the movie, both raw 16-bit little-endian,
// compared channel by channel. For a sine: its frequency in both (the
// strongest line of a 4096-point transform in the middle), the decode's
// level against the source (dB) and the SNR; for any sound: the third of
// an octave from 100 Hz to 0.8 of the Nyquist rate furthest from the
// source's energy (bands 40 dB below the loudest left out).
//
//   qdm2_quality SOURCE.raw DECODED.raw RATE CHANNELS
#include "tests/common/comparing/sound_spectrum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<int16_t> Read(const char *path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return samples;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: qdm2_quality SOURCE.raw DECODED.raw RATE CHANNELS\n");
        return 2;
    }
    const std::vector<int16_t> source = Read(argv[1]), decoded = Read(argv[2]);
    const int rate = std::atoi(argv[3]), channels = std::atoi(argv[4]);
    if (source.empty() || decoded.size() < source.size() || rate <= 0 || channels <= 0) {
        std::fprintf(stderr, "qdm2_quality: no sound to compare, or a decode shorter than its source\n");
        return 1;
    }
    double signal = 0, noise = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        signal += double(source[i]) * source[i];
        noise += (double(decoded[i]) - source[i]) * (double(decoded[i]) - source[i]);
    }
    double sourceHz = 0, decodedHz = 0, level = 0, worst = 0;
    for (int c = 0; c < channels; ++c) {
        const std::vector<double> s = spectrum::Channel(source, channels, c), d = spectrum::Channel(decoded, channels, c);
        sourceHz = spectrum::PeakFrequency(s, rate, s.size() / 2, 4096);
        decodedHz = spectrum::PeakFrequency(d, rate, s.size() / 2, 4096);
        const double l = spectrum::LevelDifference(d, s);
        if (std::fabs(l) > std::fabs(level)) level = l;
        for (const spectrum::Band &b : spectrum::ThirdOctaveBands(d, s, rate, 100.0, 0.4 * rate, 40.0))
            if (std::fabs(b.difference) > std::fabs(worst)) worst = b.difference;
    }
    std::printf("peak %.1f Hz (source %.1f Hz), level %+.2f dB, SNR %.2f dB, worst band %+.2f dB\n",
                decodedHz, sourceHz, level, noise > 0 ? 10 * std::log10(signal / noise) : 1000.0, worst);
    return 0;
}
