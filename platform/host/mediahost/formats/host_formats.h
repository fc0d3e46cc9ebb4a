// The host's own formats: the input "host" (the system FFmpeg's reader) and
// the outputs "y4m", "wav" and the system-FFmpeg muxers. All of them go
// through the host's byte stream `pb`, which the caller opens before the
// header and closes after the trailer.
#pragma once

#include "hostav/host_framework.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mediahost {

void RegisterHostFormats();

AVInputFormat *HostInputFormat();
// Why the latest read_header or read_packet of "host" failed.
const std::string &HostInputError();

// Exchanges `buffer` with the one an open "host" input converts pictures
// into: swapped in before a read and back after it, a picture packet's
// bytes are then the buffer's.
void HostInputSwapPicture(AVFormatContext *ctx, std::vector<uint8_t> *buffer);
// Whether an open "host" input is a QuickTime or MPEG-4 movie.
bool HostInputIsMovie(AVFormatContext *ctx);

AVOutputFormat *Y4mOutputFormat();
// The header's interlacing of a y4m context whose priv_data is allocated:
// 'p' progressive (as without a call), 't' top field first, 'b' bottom
// field first. Call before write_header; other formats ignore it.
void SetY4mInterlacing(AVFormatContext *ctx, char order);
// Whether the header names the pictures' range: ffmpeg names it when its
// decoder knows the source's ('l' video range, 'f' full range; 0, as
// without a call, names none). Call before write_header.
void SetY4mColorRange(AVFormatContext *ctx, char range);
AVOutputFormat *WavOutputFormat();
// Writes with the system FFmpeg's muxer named by SetSystemMuxer.
AVOutputFormat *SystemOutputFormat();
// Names the muxer for a context of SystemOutputFormat() whose priv_data is
// allocated; call before write_header.
void SetSystemMuxer(AVFormatContext *ctx, const std::string &muxer_name);
// Why the latest call of a host muxer failed ("" when it gave no reason).
const std::string &HostMuxerError();

// True for the formats above, which write through `pb`; a module's formats
// write their files by name.
bool WritesThroughByteStream(const AVOutputFormat *format);

// Registers the host's own codecs and formats (raw video, PCM, y4m, wav, the
// system-FFmpeg reader "host", ...), before the module is loaded.
void RegisterHostCodecsAndFormats();

}  // namespace mediahost
