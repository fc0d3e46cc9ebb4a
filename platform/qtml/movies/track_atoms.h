// What a QuickTime file's track atoms say that libavformat does not hand on:
// the picture size of a track's first sample description (libavformat
// leaves it to the decoder for H.261, H.263 and MPEG-4 pictures, and has
// none when the first picture cannot be read), whether the track's samples
// lie in another file (a data reference that is not the file itself), its
// media handler's type and its references to other tracks (libavformat
// turns a text track that holds chapters into binary data), and the facts
// of its sample table that a table built from libavformat's index needs.
// Read from the file's own bytes, by position.
#pragma once

#include "platform/qtml/samples/sample_table_atoms.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qtml {

// A track's reference to another of its movie ('tref'): of what kind
// ('chap': the other holds its chapters' titles; 'tmcd', ...), and the ID
// of the track referred to.
struct TrackReference {
    uint32_t type = 0;
    int32_t trackID = 0;
};

struct TrackAtoms {
    uint16_t width = 0;   // of a video track's first sample description
    uint16_t height = 0;
    bool dataElsewhere = false;
    uint32_t handler = 0;  // its media handler's type ('vide', 'soun', 'text', ...)
    std::vector<TrackReference> references;  // in the file's order
    SampleTableAtoms table;
};

struct MovieAtoms {
    // By track id (the track header's).
    std::map<int32_t, TrackAtoms> tracks;
    // The movie is continued in fragments ('mvex'): its sample tables list
    // only the samples before the first fragment.
    bool fragmented = false;
};

// The tracks of the movie atom of the file open as `fd`; none when it has
// none that can be read.
MovieAtoms ReadMovieAtoms(int fd);
// The same of a movie atom's payload (its bytes after its header).
MovieAtoms MovieAtomsOf(const std::vector<uint8_t> &movie);

}  // namespace qtml
