#include "platform/host/mediahost/timing/frame_rate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mediahost {
namespace {

// Microsecond timestamps carry up to a microsecond of rounding per frame:
// about 3e-5 of a frame at 30 fps; 1000/1001 differs from 1 by 1e-3.
constexpr double kRelativeTolerance = 2e-4;

bool Close(double a, double b) { return std::fabs(a - b) <= kRelativeTolerance * b; }

}  // namespace

FrameRate GuessedFrameRate(FrameRate base, FrameRate average) {
    const auto fps = [](FrameRate r) { return static_cast<double>(r.num) / r.den; };
    if (base.valid() && average.valid() && fps(average) < 70 && fps(base) > 210) return average;
    return base;
}

FrameRate SnapFrameRate(double fps) {
    if (!(fps > 0) || !std::isfinite(fps) || fps > 1e6) return {};
    const double whole = std::round(fps);
    if (whole >= 1 && Close(fps, whole)) return {static_cast<int>(whole), 1};
    const double ntsc = std::round(fps * 1.001);
    if (ntsc >= 1 && Close(fps, ntsc * 1000 / 1001))
        return {static_cast<int>(ntsc) * 1000, 1001};
    int num = static_cast<int>(std::lround(fps * 1000));
    int den = 1000;
    const int g = std::gcd(num, den);
    if (num <= 0) return {};
    return {num / g, den / g};
}

bool PicturesKeepRate(std::vector<int64_t> pts_us, FrameRate rate) {
    if (!rate.valid()) return false;
    std::sort(pts_us.begin(), pts_us.end());
    pts_us.erase(std::unique(pts_us.begin(), pts_us.end()), pts_us.end());
    if (pts_us.size() < 2) return false;
    const double mean_gap =
        static_cast<double>(pts_us.back() - pts_us.front()) / static_cast<double>(pts_us.size() - 1);
    const double period = 1e6 * rate.den / rate.num;
    // 2%: 480 fps in Matroska's whole milliseconds spaces its pictures 2 and
    // 3 ms apart, while a clock's rate is off by a factor.
    return std::fabs(mean_gap - period) <= 0.02 * period;
}

FrameRate EstimateFrameRate(std::vector<int64_t> pts_us) {
    std::sort(pts_us.begin(), pts_us.end());
    pts_us.erase(std::unique(pts_us.begin(), pts_us.end()), pts_us.end());
    if (pts_us.size() < 2) return {};
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < pts_us.size(); ++i) gaps.push_back(pts_us[i] - pts_us[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const int64_t median = gaps[gaps.size() / 2];
    // Near the median, average the gaps: each one alone is off by the clock's
    // rounding.
    double sum = 0;
    int count = 0;
    for (int64_t g : gaps)
        if (std::llabs(g - median) <= 2) {
            sum += static_cast<double>(g);
            ++count;
        }
    return SnapFrameRate(1e6 / (sum / count));
}

}  // namespace mediahost
