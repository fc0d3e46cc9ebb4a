/*
 * Keeps a status line on standard error, with the share done and the time left when the total
 * length is known. Describe sets whether frames are shown and the total, which Print passes to
 * Format with the wall time since construction; Format appends the text from Remaining. Update is
 * throttled by kInterval, while Finish prints at once, ends the line and turns the object off.
 */
#include "platform/host/mediahost/reports/progress.h"

#include <algorithm>
#include <cstdio>

namespace mediahost {

namespace {
constexpr auto kInterval = std::chrono::milliseconds(250);

// The share done and the time left at the speed so far. Nothing is
// promised before any media has passed.
std::string Remaining(int64_t media_us, int64_t total_us, double wall_s) {
    // Format calls this only with a total above zero, so the division is defined. The cap keeps
    // media running past the total at 100% and the time left at zero.
    const double done = std::min(1.0, static_cast<double>(media_us) / total_us);
    char text[48];
    int n = snprintf(text, sizeof text, " %3d%%", static_cast<int>(done * 100));
    if (media_us > 0 && wall_s > 0) {
        // Elapsed time scaled by the share left over the share done: 10 s at 25% gives 10 * 0.75 /
        // 0.25 = 30 s. Adding 0.5 rounds to the nearest second.
        const int64_t left_s =
            static_cast<int64_t>(wall_s * (1.0 - done) / done + 0.5);
        snprintf(text + n, sizeof text - n, " eta=%02lld:%02lld:%02lld",
                 static_cast<long long>(left_s / 3600), static_cast<long long>(left_s / 60 % 60),
                 static_cast<long long>(left_s % 60));
    } else {
        snprintf(text + n, sizeof text - n, " eta=N/A");
    }
    return text;
}

}  // namespace

Progress::Progress(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()), last_(start_) {}

void Progress::Describe(bool pictures, int64_t total_us) {
    pictures_ = pictures;
    // Zero stands for an unknown total and makes Format leave out percentage and eta.
    total_us_ = total_us > 0 ? total_us : 0;
}

std::string Progress::Format(int64_t frames, int64_t media_us, int64_t bytes, double wall_s,
                             int64_t total_us) {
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
    char frame[32] = "";
    // A negative count drops the field; Print passes -1 when there are no pictures.
    if (frames >= 0) snprintf(frame, sizeof frame, "frame=%5lld ", static_cast<long long>(frames));
    char line[200];
    snprintf(line, sizeof line, "%stime=%02d:%02d:%02d.%02d speed=%s size=%6lldkB", frame, h, m, s,
             cs, speed, static_cast<long long>((bytes > 0 ? bytes : 0) / 1024));
    std::string text = line;
    if (total_us > 0) text += Remaining(media_us, total_us, wall_s);
    return text;
}

void Progress::Print(int64_t frames, int64_t media_us, int64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(now - start_).count();
    // Padding covers a longer line printed before.
    fprintf(stderr, "\r%-90s",
            Format(pictures_ ? frames : -1, media_us, bytes, wall, total_us_).c_str());
    fflush(stderr);
    printed_ = true;
}

void Progress::Update(int64_t frames, int64_t media_us, int64_t bytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval) return;
    // Moves only when a line is printed, so frequent calls cannot postpone the next one.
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
