// Whether a QuickTime or MP4 file holds its whole movie header: every
// top-level box from the start up to and including 'moov' must end within
// the file. A download that stopped before the header's end may still open
// with libavformat, as a movie of fewer tracks or none, or may not open at
// all; either way it is a file cut short, not a movie of its own.
#pragma once

#include <string>

extern "C" {
struct AVFormatContext;
}

namespace avinput {

// True when a box before 'moov', or 'moov' itself, runs past the end of the
// QuickTime file that `ctx` opened; false for a whole header, for other
// formats and when the file's size is not known. Its read position is kept.
bool MovieHeaderRunsPastEnd(AVFormatContext *ctx);

// The same for a file that libavformat could not open: true only when it
// starts with QuickTime boxes and one of them up to the movie header runs
// past its end. The file is read through the file protocol alone; a stream
// (see StreamDescriptor) is never looked at.
bool MovieHeaderRunsPastEnd(const std::string &path);

}  // namespace avinput
