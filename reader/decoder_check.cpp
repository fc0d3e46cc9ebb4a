// Whether a video or sound track has a decompressor that takes it, asked
// before anything plays.
//
// QuickTime 7 documents GetTrackStatus as the error a track met while
// playing: before it plays it says nothing of a missing decompressor. The
// QuickTime services here say through it, before anything plays, whether a
// track can be decoded at all, a decompressor refusing the track's set-up
// included; they tell so by answering their own Gestalt selector 'qsTS'.
// Where nothing answers it (QuickTime 7), the module asks the calls
// QuickTime 7 documents for this: FindCodec for a decompressor of the
// pictures' codec type, and for sound whether a sound converter opens and
// begins with the description's format and decompression parameters. A
// picture decompressor that is there but refuses the track's set-up is then
// found only when the track plays, as GetTrackStatus's error.
#include "reader/QTReader.h"

namespace {

constexpr OSType kTrackStatusSelector = QT_FOURCC('q', 's', 'T', 'S');

bool PicturesHaveDecompressor(Media media) {
    DecompressorComponent decompressor = nullptr;
    return FindCodec(MediaFormatCode(media), anyCodec, nullptr, &decompressor) == noErr &&
           decompressor != nullptr;
}

bool SoundConverterBegins(Media media) {
    Ptr parameters = nullptr;
    CmpSoundHeader format = {};
    if (ReadSoundDescription(media, &parameters, &format) != noErr) {
        if (parameters) DisposePtr(parameters);
        return false;
    }
    SoundComponentData input = {};
    input.format = format.format;
    input.numChannels = int16_t(format.numChannels);
    input.sampleSize = int16_t(format.sampleSize);
    input.sampleRate = format.sampleRate;
    SoundComponentData output = input;
    output.format = kSoundNotCompressed;
    output.sampleSize = format.sampleSize == 8 ? 8 : 16;
    SoundConverter converter = nullptr;
    bool begins = SoundConverterOpen(&input, &output, &converter) == noErr && converter;
    if (begins) {
        const OSErr params = SoundConverterSetInfo(converter, siDecompressionParams, parameters);
        begins = (params == noErr || params == siUnknownInfoType) &&
                 SoundConverterBeginConversion(converter) == noErr;
    }
    if (converter) SoundConverterClose(converter);
    if (parameters) DisposePtr(parameters);
    return begins;
}

}  // namespace

bool TrackStatusSaysBeforePlaying() {
    SInt32 response = 0;
    return Gestalt(kTrackStatusSelector, &response) == noErr && (response & 1) != 0;
}

bool TrackHasDecompressor(Track track, Media media, int32_t kind) {
    if (TrackStatusSaysBeforePlaying()) return GetTrackStatus(track) == noErr;
    return kind == QT_KIND_VIDEO ? PicturesHaveDecompressor(media) : SoundConverterBegins(media);
}
