// How the streams libavformat finds become QuickTime media: media types,
// format codes, display names, and the few format codes QuickTime plays that
// libavformat does not map.
#pragma once

#include "platform/qtml/file_movie.h"

namespace qtml {

// Gives streams with format codes that libavformat leaves unmapped the codec
// QuickTime decodes them with ('y420': planar 4:2:0).
void MapUnknownCodec(AVCodecParameters *par);

OSType MediaTypeOf(const AVCodecParameters *par);

// The stored format code of a stream, first character in the top byte.
OSType FormatCodeOf(const AVCodecParameters *par);

// A name for the compression, for descriptions that carry none.
std::string CodecDisplayName(const AVCodecParameters *par);

// How GetMediaSample groups a sound media's samples.
void SetSoundPacking(FileMedia &media);

}  // namespace qtml
