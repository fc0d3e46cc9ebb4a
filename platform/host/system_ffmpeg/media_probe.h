// Quick looks at a file with the system FFmpeg, decoding at most one picture.
#pragma once

#include "platform/host/system_ffmpeg/media_reader.h"

#include <string>

namespace sysav {

// The video frame rate that the system FFmpeg reports for `path` (base rate,
// else average rate) of the video stream at `position` (1-based, counting
// the streams that are not cover art; 0: the first video stream); false when
// it cannot open the file or finds no such video.
bool ProbeVideoRate(const std::string &path, int position, Rational *rate);

enum class Interlacing { Unknown, Progressive, TopFieldFirst, BottomFieldFirst };

// What the system FFmpeg's decoder gives as the first picture of a video
// stream of a file (at `position`, counted as for ProbeVideoRate; 0: the
// first video stream), which ffmpeg describes its raw output by.
struct FirstPicture {
    bool opened = false;   // the file opened
    bool decoded = false;  // a picture was decoded; else its fields and range are unknown
    Interlacing interlacing = Interlacing::Unknown;
    int chroma_location = 0;  // FFmpeg's numbering (1 left, 2 center, 3 top left, ...); 0 not known
    int color_range = 0;      // FFmpeg's numbering (1 limited, 2 full); 0 not known
    // Not planar 4:2:0 already (10-bit, 4:2:2, RGB, grey...): ffmpeg's
    // scaler converts it, and names the video range it writes.
    bool converted = false;
    // What StartsAtTheStreamsUsed says of the file, had from the same opening.
    bool starts_at_streams_used = false;
};

FirstPicture ProbeFirstPicture(const std::string &path, int position = 0);

// Whether ffmpeg starts the time line of `path` at the earliest of the
// streams it uses rather than of all its streams: so it does for formats
// whose timestamps may jump (MPEG transport and program streams, ...). False
// when the file does not open.
bool StartsAtTheStreamsUsed(const std::string &path);

// What ffmpeg's -ss depends on besides the time asked for: the input's
// start, which it counts from (the earliest packet of any stream, so before
// the file's time 0 with the codec delay of Opus in Matroska), and the clocks
// of the first video and first audio stream, to whose ticks it rounds the
// start for each (a frame of 1/25 s in AVI, a millisecond in Matroska).
struct SeekClocks {
    int64_t start_us = 0;   // microseconds of the file's own time
    Rational video{0, 1};   // 0/1 when there is no such stream
    Rational audio{0, 1};
};
SeekClocks ProbeSeekClocks(const std::string &path);

// `time_us` of the file's own time on the ticks of `clock`, rounded to the
// nearest (halves away from zero, as ffmpeg rounds); unchanged without a clock.
int64_t OnClockTicks(int64_t time_us, Rational clock);

// True when the system FFmpeg opens `path` and finds at least one stream:
// a check that a file written by someone else is a complete media file.
bool OpensAsMedia(const std::string &path);

}  // namespace sysav
