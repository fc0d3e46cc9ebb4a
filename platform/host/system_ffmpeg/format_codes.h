// Names of QuickTime format codes as libavformat's QuickTime tables give
// them, the way ffprobe names a stream of a movie.
#pragma once

#include <cstdint>
#include <string>

namespace sysav {

// The codec name ("h264", "aac", ...) that libavformat's QuickTime video or
// sound table gives the code `tag` (first character in the lowest byte);
// empty when the table does not know it.
std::string QuickTimeCodecName(uint32_t tag, bool video);

// The name of sound stored under the code `tag`, as a QuickTime file reader
// settles it: the table's name, then uncompressed sound renamed by the
// description's sample size (8-bit 'twos' is signed 8-bit, 16-bit 'raw ' is
// big-endian 16-bit, ...) and by its little-endian mark. `bits` 0 leaves the
// table's name. MPEG-4 sound ('mp4a') of a known `objectType` is named by
// the coding that object type gives (as a QuickTime file reader names MP3 or
// DTS so stored).
std::string QuickTimeSoundName(uint32_t tag, int bits, bool littleEndian, int objectType = 0);

// The codec name a QuickTime file reader gives subtitles stored under the
// code `tag` ("mov_text" for 'text' and 'tx3g'); empty for others.
std::string QuickTimeSubtitleName(uint32_t tag);

// The code as ffprobe prints it: four characters, those that do not print
// as their number in brackets ("[0]").
std::string CodecTagText(uint32_t tag);

}  // namespace sysav
