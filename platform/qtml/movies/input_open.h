// Opens a movie file for reading with libavformat, the one way every reader
// of a file's packets opens it, so that all of them see the same streams and
// the same packets.
#pragma once

#include <string>

struct AVFormatContext;

namespace qtml {

// The opened file with its streams found, or null when libavformat cannot
// read it as a movie.
AVFormatContext *OpenInputFile(const std::string &path);

void CloseInputFile(AVFormatContext *ctx);

}  // namespace qtml
