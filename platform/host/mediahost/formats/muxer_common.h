// Shared by the host's muxers: their failure text and the stream they take.
#pragma once

#include "hostav/host_framework.h"

#include <string>

namespace mediahost {

void SetHostMuxerError(const std::string &text);
// Index of the first stream of that type, or -1.
int FirstStreamOfType(const AVFormatContext *ctx, CodecType type);

}  // namespace mediahost
