// Which input format reads IN when --input-format is not given: raw picture
// and sound files (YUV4MPEG2, WAVE) are not movies, so the host's own reader
// takes them; everything else goes to the module's "qt". Decided by the
// file's first bytes, not its name.
#pragma once

#include <string>

namespace mediahost {

// "host" for a YUV4MPEG2 or RIFF WAVE file, else "qt" (also when the file
// cannot be read or is no regular file: opening it later says why).
std::string DefaultInputFormat(const std::string &path);

// True when IN is a FIFO, a socket or a character device: no movie file for
// the module's reader, and opening one may wait for a writer forever.
bool IsStreamOnlyInput(const std::string &path);

}  // namespace mediahost
