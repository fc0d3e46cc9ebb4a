// Writing a movie that has no tracks.
#pragma once

struct AVIOContext;

namespace qtml {

// Writes the whole file; returns the byte stream's error (0 or AVERROR).
int WriteEmptyMovie(AVIOContext *pb);

}  // namespace qtml
