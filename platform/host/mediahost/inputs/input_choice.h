// Which input format reads IN when --input-format is not given: raw picture
// and sound files (YUV4MPEG2, WAVE) are not movies, so the host's own reader
// takes them; everything else goes to the module's "qt". Decided by the
// file's first bytes, not its name.
#pragma once

#include "platform/host/mediahost/inputs/input_file.h"

#include <string>

namespace mediahost {

// "host" for a YUV4MPEG2 or RIFF WAVE file, and for standard input that is a
// pipe (the module's reader needs a file it can seek; the host's reader
// tells a movie from what it reads as a stream); else "qt" (also for a FIFO
// or device given by name, which the qt reader then refuses at once).
std::string DefaultInputFormat(const InputFile &in);

}  // namespace mediahost
