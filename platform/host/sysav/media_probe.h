// Quick looks at a file with the system FFmpeg, decoding at most one picture.
#pragma once

#include "media_reader.h"

#include <string>

namespace sysav {

// The video frame rate that the system FFmpeg reports for `path` (base rate,
// else average rate) of the video stream at `position` (1-based, counting
// the streams that are not cover art; 0: the first video stream); false when
// it cannot open the file or finds no such video.
bool ProbeVideoRate(const std::string &path, int position, Rational *rate);

// The chroma siting of the first video stream's pictures as the system
// FFmpeg's decoder gives them, in FFmpeg's numbering (1 left, 2 center,
// 3 top left, ...); 0 when not known.
int ProbeChromaLocation(const std::string &path);

enum class Interlacing { Unknown, Progressive, TopFieldFirst, BottomFieldFirst };

// Whether the first picture the system FFmpeg's decoder gives of the first
// video stream is an interlaced frame, and which field it shows first;
// Unknown when it cannot open the file or decode a picture.
Interlacing ProbeInterlacing(const std::string &path);

// Whether ffmpeg starts the time line of `path` at the earliest of the
// streams it uses rather than of all its streams: so it does for formats
// whose timestamps may jump (MPEG transport and program streams, ...). False
// when the file does not open.
bool StartsAtTheStreamsUsed(const std::string &path);

// How far before the file's time 0 ffmpeg starts the time line of `path`,
// which it counts -ss from: the earliest packet of any stream, so also the
// codec delay of Matroska's Opus. A negative time in microseconds, else 0.
int64_t StartBeforeZeroUs(const std::string &path);

// True when the system FFmpeg opens `path` and finds at least one stream:
// a check that a file written by someone else is a complete media file.
bool OpensAsMedia(const std::string &path);

}  // namespace sysav
