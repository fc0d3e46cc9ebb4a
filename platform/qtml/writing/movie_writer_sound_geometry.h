// QuickTime's layout of MACE sound in a finished movie. The muxer describes
// it as if its packets varied in size (version 1 with compression ID -2 and
// no byte counts) and counts one sample a packet of 6 frames; QuickTime
// writes these formats as fixed compression with their bytes per packet and
// per frame, and counts its sample tables in frames (one sample a frame, the
// chunks in frames), which QuickTime's own readers, GStreamer's and older
// editing systems rely on. QDesign Music 2 keeps the muxer's packets but
// gets the bytes of each in its description, as QuickTime writes it.
#pragma once

#include "quicktime/QuickTime.h"

#include <string>

namespace qtml {

// Rewrites the version-1 fields of the MACE and QDesign Music 2 sound
// descriptions, and the MACE sample tables, in the movie atom of the file
// at `path`.
OSErr WriteSoundGeometry(const std::string &path);

}  // namespace qtml
