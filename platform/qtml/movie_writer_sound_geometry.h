// QuickTime's packet geometry in the sound descriptions of a finished movie.
// The muxer describes MACE sound as if its packets varied in size (version 1
// with compression ID -2 and no byte counts); QuickTime writes these formats
// as fixed compression with their bytes per packet and per frame, which
// QuickTime's own readers and older editing systems rely on.
#pragma once

#include "quicktime/QuickTime.h"

#include <string>

namespace qtml {

// Rewrites the version-1 fields of the MACE sound descriptions in the movie
// atom of the file at `path`.
OSErr WriteSoundGeometry(const std::string &path);

}  // namespace qtml
