// The host's own pass-through codecs: "rawvideo" (I420 pictures to and from
// packets) and "pcm_s16le" (16-bit samples, copied).
#pragma once

#include "hostav/host_framework.h"

namespace mediahost {

void RegisterHostCodecs();

// The records themselves, for driving them without registering them.
AVCodec *HostRawVideoCodec(bool encoder);
AVCodec *HostPcmCodec(bool encoder);

}  // namespace mediahost
