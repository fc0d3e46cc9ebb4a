// The host's own pass-through codecs: "rawvideo" (I420 pictures to and from
// packets) and "pcm_s16le" (16-bit samples, copied).
#pragma once

namespace mediahost {

void RegisterHostCodecs();

}  // namespace mediahost
