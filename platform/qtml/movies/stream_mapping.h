// How the streams libavformat finds become QuickTime media: media types,
// format codes, display names, and the few format codes QuickTime plays that
// libavformat does not map.
#pragma once

#include "platform/qtml/movies/file_movie.h"

namespace qtml {

// Gives streams with format codes that libavformat leaves unmapped the codec
// QuickTime decodes them with ('y420': planar 4:2:0).
void MapUnknownCodec(AVCodecParameters *par);

OSType MediaTypeOf(const AVCodecParameters *par);

// The format code of a media, first character in the top byte: the stored
// one for QuickTime files, else the one QuickTime gives the codec.
OSType FormatCodeOf(const FileMedia &media);

// A name for the compression, for descriptions that carry none.
std::string CodecDisplayName(const AVCodecParameters *par);

// How GetMediaSample groups a sound media's samples.
void SetSoundPacking(FileMedia &media);

}  // namespace qtml
