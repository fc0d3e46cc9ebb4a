#include "progress.h"

#include <cstdio>

namespace mediahost {

namespace {
constexpr auto kInterval = std::chrono::milliseconds(250);
}

Progress::Progress(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()), last_(start_) {}

std::string Progress::Format(int64_t frames, int64_t media_us, int64_t bytes, double wall_s) {
    if (media_us < 0) media_us = 0;
    const int64_t centis = media_us / 10000;
    const int h = static_cast<int>(centis / 360000);
    const int m = static_cast<int>(centis / 6000 % 60);
    const int s = static_cast<int>(centis / 100 % 60);
    const int cs = static_cast<int>(centis % 100);
    char speed[32];
    if (wall_s > 0)
        snprintf(speed, sizeof speed, "%.3gx", media_us / 1e6 / wall_s);
    else
        snprintf(speed, sizeof speed, "N/A");
    char line[160];
    snprintf(line, sizeof line, "frame=%5lld time=%02d:%02d:%02d.%02d speed=%s size=%6lldkB",
             static_cast<long long>(frames), h, m, s, cs, speed,
             static_cast<long long>((bytes > 0 ? bytes : 0) / 1024));
    return line;
}

void Progress::Print(int64_t frames, int64_t media_us, int64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(now - start_).count();
    // Padding covers a longer line printed before.
    fprintf(stderr, "\r%-70s", Format(frames, media_us, bytes, wall).c_str());
    fflush(stderr);
    printed_ = true;
}

void Progress::Update(int64_t frames, int64_t media_us, int64_t bytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval) return;
    last_ = now;
    Print(frames, media_us, bytes);
}

void Progress::Finish(int64_t frames, int64_t media_us, int64_t bytes) {
    if (!enabled_) return;
    Print(frames, media_us, bytes);
    fputc('\n', stderr);
    enabled_ = false;
}

}  // namespace mediahost
