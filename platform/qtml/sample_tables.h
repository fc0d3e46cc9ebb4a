// The sample tables of movies made from files: collected from one pass over
// the file's packets, then put onto each media's own gapless time line.
#pragma once

#include "platform/qtml/file_movie.h"

struct AVFormatContext;

namespace qtml {

// Adds every packet of the file to the sample table of its stream's track
// (`byStream`, null for streams that are no track): times, size, flags and
// position, never the bytes. With `byPosition` the samples are read by their
// position later, and only those wholly inside its `fileSize` bytes count.
void ScanPackets(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream, bool byPosition,
                 int64_t fileSize);

// For a QuickTime file cut short after its header: adds to each track the
// samples its index lists after the last one the pass over the packets could
// read. They lie past the end, wholly or in part, and stay in the table so
// that reading reaches them and fails there instead of ending early.
void AddSamplesPastTheEnd(AVFormatContext *ctx, const std::vector<FileTrack *> &byStream);

// Turns a media's packet times (in ticks of `unitsPerTick` media units) into
// media times starting at 0, each sample lasting until the next begins.
void NormaliseTimes(FileMedia &media, int64_t unitsPerTick);

}  // namespace qtml
