// Which libavcodec decoder plays a sound format code.
#pragma once

#include "quicktime/Sound.h"

namespace qtml {

// The AVCodecID (as an int) for `format` stored with `sampleSize` bits, or 0
// (AV_CODEC_ID_NONE) when no decoder is known for it.
int SoundCodecFor(OSType format, int sampleSize);

// A format code for sound whose codec QuickTime names no code for (that
// libavformat knows): 'OggV' for Vorbis, as QuickTime's Vorbis components
// called it, and for any other codec this library's own code, 'FF' followed
// by the codec's number among libavcodec's sound codecs. SoundCodecFor maps
// both back.
OSType SoundFormatForCodec(int codecId);

}  // namespace qtml
