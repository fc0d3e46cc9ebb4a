// How the spectrum of decoded sound compares with its source: the frequency
// and level of a sine, and the energy in each third of an octave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spectrum {

// Channel `channel` of interleaved 16-bit sound of `channels` channels.
std::vector<double> Channel(const std::vector<int16_t> &interleaved, int channels, int channel);

// The frequency (Hz) of the strongest line of a `size`-point transform
// (Hann window) of `samples[from, from + size)`, at a whole line.
double PeakFrequency(const std::vector<double> &samples, int sampleRate, size_t from, size_t size);

// The level of `got` over `source` (RMS, dB) over the samples both have.
double LevelDifference(const std::vector<double> &got, const std::vector<double> &source);

struct Band {
    double centre;      // Hz
    double difference;  // dB, of the decode's energy over the source's
    double sourceDb;    // the source's energy in the band, dB (relative)
};

// The third-octave bands (centres 100 Hz x 2^(k/3)) whose edges lie within
// [lowest, highest] Hz, each band's energy over the whole sound averaged
// from 4096-point transforms, decode against source. Bands where the source
// is more than `quietDb` below its loudest band are left out: noise that
// quiet is no part of what is carried.
std::vector<Band> ThirdOctaveBands(const std::vector<double> &got, const std::vector<double> &source,
                                   int sampleRate, double lowest, double highest,
                                   double quietDb = 60.0);

}  // namespace spectrum
