// Where a conversion's stretch starts, as ffmpeg's -ss starts it: counted
// from the input's start, rounded to each kind's clock, and where the
// output's time line begins.
#pragma once

#include "platform/host/mediahost/inputs/input_session.h"
#include "platform/host/system_ffmpeg/media_probe.h"

#include <cstdint>

namespace mediahost {

// Each start in microseconds of the reader's times.
struct StretchStarts {
    int64_t span_us = 0;   // the stretch itself (never before the reader's 0)
    int64_t video_us = 0;  // on the video's clock ticks
    int64_t audio_us = 0;  // on the sound's
    // Where reading starts: the earliest of the three, never before 0.
    int64_t SeekUs() const;
    // Whether the reader is moved at all.
    bool Seeks() const { return span_us > 0; }
};

// What the reader's records say of the input's start and of the clocks of
// its first video and first sound (their file_time_base; 0/1 where none).
sysav::SeekClocks ClocksOfRecords(const AVFormatContext &ctx);

// The starts of a stretch `asked_us` after the input's start. `clocks` are
// the file's start and its kinds' clocks (used only when asked_us > 0);
// `module_reader`: the module reads the input, whose movie begins at the
// file's time 0 when the input's start lies before it (Opus' codec delay in
// Matroska), its times never being negative.
StretchStarts StartsOnClocks(int64_t asked_us, const sysav::SeekClocks &clocks,
                             bool module_reader);

// Starts the input's time line where ffmpeg starts the output's: at the
// input's start, or, when `at_streams_used` (its format says so, as MPEG
// transport streams' does), at the start of the streams in use where they
// begin later than the stretch.
void StartTimeLine(InputSession &input, bool at_streams_used, int64_t span_start_us);

}  // namespace mediahost
