// The progress line on standard error while a conversion runs: frames (for
// outputs with pictures), media time, speed and output size, then, when the
// input's duration is known, how much is done and the time left. Rewritten
// in place with '\r' at most a few times a second, and ended with a newline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mediahost {

class Progress {
public:
    explicit Progress(bool enabled);

    // What the output holds (frame= only with pictures), and the media time
    // the whole conversion comes to (0: not known).
    void Describe(bool pictures, int64_t total_us);

    void Update(int64_t frames, int64_t media_us, int64_t bytes);
    void Finish(int64_t frames, int64_t media_us, int64_t bytes);

    // The text of one line, e.g.
    // "frame=   50 time=00:00:02.00 speed=7.1x size=  113kB  40% eta=00:00:03".
    // `frames` < 0 leaves frame= out; `total_us` <= 0 the share and the ETA.
    static std::string Format(int64_t frames, int64_t media_us, int64_t bytes, double wall_s,
                              int64_t total_us = 0);

private:
    void Print(int64_t frames, int64_t media_us, int64_t bytes);

    bool enabled_;
    bool printed_ = false;
    bool pictures_ = true;
    int64_t total_us_ = 0;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace mediahost
