// Sound an encoder primed its stream with: decoded, but never heard.
#pragma once

#include <cstdint>

namespace qtml {

struct FileMedia;

// The frames to leave out when decoding starts at the media's first sample.
// libavformat's skip for the first packet wins where it gives one (an
// iTunSMPB tag's priming, Opus' pre-skip, ...), as ffmpeg honours it; in
// QuickTime files what the edits leave out before the movie's start counts
// too, whichever is more (libavformat gives no skip for Vorbis there), and
// so does the time before the stream's zero of Vorbis in other containers
// (Ogg's first packet).
int32_t PrimingFrames(const FileMedia &media);

// Of sound in a QuickTime file, where it is first heard, in the media's
// units: the first sample's display time with the priming after it, as
// ffprobe gives the stream's start; 0 before the movie's start and for
// media of other files.
int64_t FirstHeardTime(const FileMedia &media);

}  // namespace qtml
