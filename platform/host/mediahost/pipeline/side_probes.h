// The host's looks at the files behind its reader's back, through the
// system FFmpeg, for facts that no reader's records carry: how the y4m
// header names the pictures' interlacing and range, where a format whose
// timestamps may jump starts its time line, the file's own seek clock and
// start where they are not a movie's, a frame rate known only to the codec,
// and whether a module's muxer wrote a whole file.
//
// MEDIAHOST_SIDE_PROBES=off in the environment turns every one of them
// off: the conversion then goes by its reader's records and packets alone
// (and by what the muxer says of its writing).
#pragma once

#include "platform/host/system_ffmpeg/media_probe.h"

#include <string>

namespace mediahost {

// False when MEDIAHOST_SIDE_PROBES is "off" (read once).
bool SideProbesOn();

// What the system FFmpeg's decoder says of the first picture of the video
// at `position` (counted as sysav counts it); nothing known when off.
sysav::FirstPicture FirstPictureFacts(const std::string &path, int position);

// Whether ffmpeg starts the time line at the streams used (MPEG transport
// and program streams); false when off.
bool StartsAtTheStreamsUsed(const std::string &path);

// The seek facts of the input: `told`, those of the reader's records (the
// input's start, the first video's and first sound's clocks; a clock of 0/1
// where they give none), with what only the file's own container knows: its
// start (before a movie's time 0 where Matroska counts Opus' codec delay),
// and a clock they do not give or that is coarser than the media's time
// scale (AVI counts compressed sound in its packets). `told` when off.
sysav::SeekClocks SeekClocksOfFile(const sysav::SeekClocks &told, const std::string &path);

// The codec's own frame rate, as libavformat guesses it for `path`, for a
// video whose records give no plausible one; false when off.
bool CodecFrameRate(const std::string &path, int position, sysav::Rational *rate);

// Whether a file written by a module's muxer opens as media; true when off,
// the muxer's word being taken.
bool WrittenFileOpens(const std::string &path);

}  // namespace mediahost
