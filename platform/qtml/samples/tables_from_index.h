// Sample tables of a QuickTime or MP4 file made from libavformat's index of
// it, which lists every sample its movie header lists, and the file's own
// 'ctts' for the display times, which the index lacks: opening a long movie
// then takes time in proportion to its header, not to its samples' bytes.
// Of each track only the first packet is read, for what libavformat gives
// with it alone (the sound its decoding leaves out, an encryption mark, a
// colour table, the length a packet is given when the file gives none).
//
// A track whose packets are not the index's entries as they stand is
// scanned packet by packet instead, in the same one pass over the file:
// sound and pictures that libavformat parses into packets of its own (MP3,
// AC-3, VP9, ...), a track of several sample descriptions, a movie in
// fragments or cut short.
#pragma once

#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/movies/track_atoms.h"

#include <vector>

struct AVFormatContext;

namespace qtml {

// Fills the sample table of the track of each stream of `byStream` (null
// for streams that are no track), from the index where it can, else from
// the stream's packets.
void TablesFromIndex(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream,
                     const MovieAtoms &atoms, int64_t fileSize);

}  // namespace qtml
