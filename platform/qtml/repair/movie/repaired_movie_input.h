// libavformat reading a repaired movie without its being written: the
// broken file's bytes, the media data's size written in, and the rebuilt
// movie atom after them, served through a byte stream of its own. The
// samples' positions are the broken file's, so their bytes can be read from
// it directly.
#pragma once

#include "platform/qtml/repair/movie/repaired_file.h"

struct AVFormatContext;

namespace qtml::repair {

// The repaired movie opened with libavformat's QuickTime demuxer, its
// streams found; null when it does not open. `plan` and the file open as
// `fd` must outlive it. Close it with CloseRepairedMovie.
AVFormatContext *OpenRepairedMovie(const RepairedFilePlan *plan, int fd);

void CloseRepairedMovie(AVFormatContext *ctx);

}  // namespace qtml::repair
