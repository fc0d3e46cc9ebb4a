// What a QuickTime file's track atoms say that libavformat does not hand on:
// the picture size of a track's first sample description (libavformat
// leaves it to the decoder for H.261, H.263 and MPEG-4 pictures, and has
// none when the first picture cannot be read), and whether the track's
// samples lie in another file (a data reference that is not the file
// itself). Read from the file's own bytes, by position.
#pragma once

#include <cstdint>
#include <map>

namespace qtml {

struct TrackAtoms {
    uint16_t width = 0;   // of a video track's first sample description
    uint16_t height = 0;
    bool dataElsewhere = false;
};

// By track id (the track header's), for the tracks of the movie atom of the
// file open as `fd`; empty when it has none that can be read.
std::map<int32_t, TrackAtoms> ReadTrackAtoms(int fd);

}  // namespace qtml
