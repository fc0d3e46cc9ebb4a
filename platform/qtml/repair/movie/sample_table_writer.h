// The sample table atom of a rebuilt track: its description, the decode
// times, display offsets, sync samples, chunks, sizes and chunk offsets of
// its samples (and its sample group, as the reference has it).
#pragma once

#include "platform/qtml/repair/movie/atom_writer.h"
#include "platform/qtml/repair/movie/rebuilt_movie.h"

namespace qtml::repair {

void WriteSampleTable(AtomWriter &w, const RebuiltTrack &t);

}  // namespace qtml::repair
