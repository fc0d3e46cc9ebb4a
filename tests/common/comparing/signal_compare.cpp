#include "tests/common/comparing/signal_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace compare {

double PicturePsnr(const uint8_t *a, const uint8_t *b, size_t size) {
    double squares = 0;
    for (size_t i = 0; i < size; ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    if (squares == 0 || size == 0) return kIdenticalDb;
    return 10 * std::log10(255.0 * 255.0 * double(size) / squares);
}

double SoundSnr(const std::vector<int16_t> &got, const std::vector<int16_t> &source) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < source.size() && i < got.size(); ++i) {
        const double s = source[i], d = double(got[i]) - s;
        signal += s * s;
        noise += d * d;
    }
    return noise == 0 ? kIdenticalDb : 10 * std::log10(signal / noise);
}

std::vector<int16_t> Samples16le(const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

int MaxSampleDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int largest = 0;
    for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
        int16_t x, y;
        std::memcpy(&x, &a[i], 2);
        std::memcpy(&y, &b[i], 2);
        largest = std::max(largest, std::abs(int(x) - int(y)));
    }
    return largest;
}

}  // namespace compare
