// The progress line on standard error while a conversion runs: frames,
// media time, speed and output size, rewritten in place with '\r' at most a
// few times a second, and ended with a newline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mediahost {

class Progress {
public:
    explicit Progress(bool enabled);

    void Update(int64_t frames, int64_t media_us, int64_t bytes);
    void Finish(int64_t frames, int64_t media_us, int64_t bytes);

    // The text of one line, e.g. "frame=   50 time=00:00:02.00 speed=7.1x size=  113kB".
    static std::string Format(int64_t frames, int64_t media_us, int64_t bytes, double wall_s);

private:
    void Print(int64_t frames, int64_t media_us, int64_t bytes);

    bool enabled_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace mediahost
