// The record behind sound converters, and the two families SoundConverterOpen
// chooses between. Each family derives its converters from this base; the
// sound converter calls dispatch through it.
#pragma once

#include "quicktime/QuickTime.h"

#include <memory>

struct OpaqueSoundConverter {
    virtual ~OpaqueSoundConverter() = default;
    virtual OSErr SetInfo(OSType selector, void *info) = 0;
    virtual OSErr GetInfo(OSType selector, void *info) = 0;
    virtual OSErr BeginConversion() = 0;
    virtual OSErr EndConversion(void *output, uint32_t *frames, uint32_t *bytes) = 0;
    // Decompressors pull their source through a fill procedure...
    virtual OSErr FillBuffer(SoundConverterFillBufferDataUPP, void *, void *, uint32_t,
                             uint32_t *, uint32_t *, uint32_t *) {
        return badFormat;
    }
    // ...compressors are handed their PCM.
    virtual OSErr GetBufferSizes(uint32_t, uint32_t *, uint32_t *, uint32_t *) {
        return badFormat;
    }
    virtual OSErr ConvertBuffer(const void *, uint32_t, void *, uint32_t *, uint32_t *) {
        return badFormat;
    }
};

namespace qtml {

// Converter families, chosen by SoundConverterOpen: 'NONE' input to another
// format compresses; everything else decompresses to 'NONE'.
OSErr OpenSoundDecoder(const SoundComponentData &input, const SoundComponentData &output,
                       std::unique_ptr<OpaqueSoundConverter> &converter);
OSErr OpenSoundEncoder(const SoundComponentData &input, const SoundComponentData &output,
                       std::unique_ptr<OpaqueSoundConverter> &converter);

}  // namespace qtml
