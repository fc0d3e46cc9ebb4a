// How close decoded pictures and sound are to what they should be: PSNR of
// 8-bit samples, SNR and largest difference of 16-bit sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace compare {

// The ratio given for identical data, in dB: above any ratio that 8- or
// 16-bit samples with one difference can reach.
constexpr double kIdenticalDb = 1000;

// Peak signal-to-noise ratio of two runs of 8-bit samples, in dB.
double PicturePsnr(const uint8_t *a, const uint8_t *b, size_t size);

// Signal-to-noise ratio of `got` against `source` over the samples both
// have, in dB.
double SoundSnr(const std::vector<int16_t> &got, const std::vector<int16_t> &source);

// 16-bit little-endian sound bytes as samples (a last odd byte is dropped).
std::vector<int16_t> Samples16le(const std::vector<uint8_t> &bytes);

// Largest difference between the 16-bit machine-order samples of two byte
// runs, over the samples both have.
int MaxSampleDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

}  // namespace compare
