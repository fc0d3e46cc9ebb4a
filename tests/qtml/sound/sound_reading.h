// Decompresses a movie's first sound track the way the module's reader
// does: a sound converter from the track's description to 'NONE' of the same
// size, fed by a fill procedure that fetches consecutive media samples.
#pragma once

#include "quicktime/QuickTime.h"
#include "platform/qtml/sound/sound_converter_extensions.h"

#include <cstdint>
#include <vector>

namespace qtmlread {

struct DecompressedSound {
    OSErr error = noErr;
    std::vector<int16_t> pcm;      // 8-bit sound widened as the reader widens it
    std::vector<int32_t> positions;  // media time after each block
    int reads = 0;
    int fills = 0;  // times the converter asked the fill procedure for samples
    // What the converter told after the sound: source buffers that gave no
    // sound before the first that did, and packets it needs before a time
    // after a restart (siUnknownInfoType's converters leave both -2).
    int32_t silentLeadingBuffers = -2;
    int32_t restartPreroll = -2;
    // Which source buffers each block's sound came from ('sopk'), block
    // after block; `piecesTold` false when a block's were not told.
    std::vector<qtml::SoundSourcePiece> pieces;
    bool piecesTold = true;
};

DecompressedSound DecompressFirstSoundTrack(Movie movie, uint32_t blockBytes = 16384);

}  // namespace qtmlread
