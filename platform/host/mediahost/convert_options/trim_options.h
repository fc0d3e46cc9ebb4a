// `convert -ss POS`, `-t DUR` and `-to POS`: which stretch of the input is
// converted. POS counts from the input's start, DUR from POS; with both -t
// and -to, -t wins, as in ffmpeg.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"

#include <cstdint>
#include <string>

namespace mediahost {

struct TrimOptions {
    std::string start;     // -ss; empty: not given
    std::string duration;  // -t
    std::string end;       // -to
};

void AddTrimOptions(Command &cmd, TrimOptions *options);

// The stretch, in microseconds of the input's time line.
struct TrimSpan {
    int64_t start_us = 0;
    int64_t length_us = INT64_MAX;  // INT64_MAX: to the end of the input
    bool Trims() const { return start_us > 0 || length_us != INT64_MAX; }
};

// "" with the span, or why the options cannot be taken, naming each option
// as typed when `given` is there (else as -ss, -t, -to).
std::string ChooseTrimSpan(const TrimOptions &options, TrimSpan *span,
                           const GivenOptions *given = nullptr);

}  // namespace mediahost
