// Which libavcodec decoder plays a sound format code.
#pragma once

#include "quicktime/Sound.h"

namespace qtml {

// The AVCodecID (as an int) for `format` stored with `sampleSize` bits, or 0
// (AV_CODEC_ID_NONE) when no decoder is known for it.
int SoundCodecFor(OSType format, int sampleSize);

}  // namespace qtml
