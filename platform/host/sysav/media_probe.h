// Quick looks at a file with the system FFmpeg, without decoding it.
#pragma once

#include "media_reader.h"

#include <string>

namespace sysav {

// The video frame rate that the system FFmpeg reports for `path` (average
// rate, else base rate); false when it cannot open the file or has no video.
bool ProbeVideoRate(const std::string &path, Rational *rate);

// True when the system FFmpeg opens `path` and finds at least one stream:
// a check that a file written by someone else is a complete media file.
bool OpensAsMedia(const std::string &path);

}  // namespace sysav
