#include "movie_checks.h"

#include "picture/I420Picture.h"
#include "test_support.h"
#include "signal_compare.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace movies {

using testsupport::Run;
using testsupport::ShellQuote;

bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> MakeI420(int width, int height, int seed) {
    const I420Picture layout = I420PictureOf(width, height);
    const size_t luma = size_t(layout.luma);
    std::vector<uint8_t> picture(size_t(layout.total()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[size_t(y) * width + x] = uint8_t(16 + (x * 3 + y * 2 + seed * 7) % 220);
    for (size_t i = luma; i < picture.size(); ++i)
        picture[i] = uint8_t(64 + (i * 5 + seed * 11) % 128);
    return picture;
}

std::vector<int16_t> MakePcm(int frames, int channels, int sampleRate, int startFrame) {
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double t = double(startFrame + f) / sampleRate;
            pcm[size_t(f) * channels + c] =
                int16_t(lround(9000.0 * sin(2 * M_PI * (440.0 + 220.0 * c) * t)));
        }
    return pcm;
}

void WriteBytes(const std::string &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), std::streamsize(size));
}

}  // namespace movies

namespace movies {
int64_t FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}
}  // namespace movies
