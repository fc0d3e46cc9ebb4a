// The sound format codes this library knows and the libavcodec codecs they
// stand for: one table, looked up from either side.
#pragma once

#include "quicktime/Sound.h"

namespace qtml {

// A format code, at one sample width or at any, and its codec.
struct SoundFormatRow {
    OSType format;
    int sampleSize;  // 0: any width without a row of its own
    int codec;       // AVCodecID as an int
    // The code given to sound of this codec that comes without one of its
    // own (from another container); several codes can play one codec.
    bool namesCodec;
    // What the sound encoder writes: the bits per coded sample the stored
    // stream declares (0: none, packets of their own), or -1 when this code
    // is only read.
    int writtenBits;
};

// The row for `format` at `sampleSize` bits, or null.
const SoundFormatRow *FindSoundFormat(OSType format, int sampleSize);

// The code given to sound of `codecId`, or 0 when the table names none.
OSType NamedSoundFormat(int codecId);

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
