// The boxes of a QuickTime or MP4 file that hold its tags, gathered into a
// small movie of their own: the file type box and a movie header box with
// only its movie header, user data and metadata boxes (no tracks). Reading
// that instead of the whole file gives the same tags without building the
// sample tables of every track, which for a long movie take megabytes.
#pragma once

#include <string>

namespace tagboxes {

// The small movie of the file at `path`, or false when the file is no
// QuickTime-family file or its tags may lie elsewhere (a compressed movie
// header, user data outside it, boxes it cannot follow): then the whole
// file is to be read.
bool GatherTagBoxes(const char *path, std::string *movie);

}  // namespace tagboxes
