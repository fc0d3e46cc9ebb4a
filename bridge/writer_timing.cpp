#include "bridge/writer_timing.h"

#include <cstdint>
#include <numeric>

namespace {
constexpr int64_t kMovieTimeScale = 600;
constexpr int32_t kDefaultFrameDuration = 25;
}  // namespace

QTFrameTiming qt_writer_frame_timing(int32_t rateNum, int32_t rateDen) {
    if (rateNum == 0) return {kDefaultFrameDuration, kMovieTimeScale};
    if (rateNum < 0 || rateDen <= 0) return {0, kMovieTimeScale};

    const int64_t divisor = std::gcd(static_cast<int64_t>(rateNum), static_cast<int64_t>(rateDen));
    const int64_t num = rateNum / divisor;
    const int64_t den = rateDen / divisor;
    const int64_t units = kMovieTimeScale * den;
    // A picture that lasts longer than a movie's 32-bit duration in 1/600 s
    // cannot be held by any movie.
    if (units > int64_t(INT32_MAX) * num) return {0, kMovieTimeScale};
    if (units % num == 0 && units / num <= INT32_MAX)
        return {static_cast<int32_t>(units / num), static_cast<int32_t>(kMovieTimeScale)};
    return {static_cast<int32_t>(den), static_cast<int32_t>(num)};
}
