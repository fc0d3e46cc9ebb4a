// Calls that apply to objects of both the reading and the writing side.
#include "platform/qtml/extraction_counts.h"
#include "platform/qtml/qtml_internal.h"
#include "platform/qtml/sound/sound_converter.h"

#include <algorithm>

extern "C" {

void DisposeMovie(Movie theMovie) {
    if (!theMovie) return;
    delete theMovie;
    qtml::SetMoviesError(noErr);
}

TimeValue64 GetMediaDecodeDuration(Media theMedia) {
    if (!theMedia) {
        qtml::SetMoviesError(invalidMedia);
        return 0;
    }
    qtml::SetMoviesError(noErr);
    return theMedia->Duration();
}

// What does not fit 32 bits is given as the longest 32-bit time.
TimeValue GetMediaDuration(Media theMedia) {
    return TimeValue(std::min<TimeValue64>(GetMediaDecodeDuration(theMedia), INT32_MAX));
}

TimeScale GetMediaTimeScale(Media theMedia) {
    if (!theMedia) {
        qtml::SetMoviesError(invalidMedia);
        return 0;
    }
    qtml::SetMoviesError(noErr);
    return theMedia->Scale();
}

OSErr CloseMovieFile(int16_t resRefNum) {
    OSErr err = qtml::RemoveMovieFile(resRefNum) ? OSErr(noErr) : OSErr(paramErr);
    qtml::SetMoviesError(err);
    return err;
}

OSErr SoundConverterOpen(const SoundComponentData *inputFormat,
                         const SoundComponentData *outputFormat, SoundConverter *sc) {
    if (!inputFormat || !outputFormat || !sc) return paramErr;
    *sc = nullptr;
    if (!qtml::Started()) return movieToolboxUninitialized;
    std::unique_ptr<OpaqueSoundConverter> converter;
    const bool compresses = inputFormat->format == kSoundNotCompressed &&
                            outputFormat->format != kSoundNotCompressed;
    OSErr err = compresses ? qtml::OpenSoundEncoder(*inputFormat, *outputFormat, converter)
                           : qtml::OpenSoundDecoder(*inputFormat, *outputFormat, converter);
    if (err == noErr && !converter) err = badFormat;
    if (err == noErr) *sc = converter.release();
    if (err == noErr && !compresses) qtml::NoteSoundDecoderOpened();
    return err;
}

OSErr SoundConverterClose(SoundConverter sc) {
    if (!sc) return paramErr;
    delete sc;
    return noErr;
}

OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void *infoPtr) {
    return sc ? sc->SetInfo(selector, infoPtr) : OSErr(paramErr);
}

OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void *infoPtr) {
    return sc ? sc->GetInfo(selector, infoPtr) : OSErr(paramErr);
}

OSErr SoundConverterGetBufferSizes(SoundConverter sc, uint32_t inputBytesTarget,
                                   uint32_t *inputFrames, uint32_t *inputBytes,
                                   uint32_t *outputBytes) {
    return sc ? sc->GetBufferSizes(inputBytesTarget, inputFrames, inputBytes, outputBytes)
              : OSErr(paramErr);
}

OSErr SoundConverterBeginConversion(SoundConverter sc) {
    return sc ? sc->BeginConversion() : OSErr(paramErr);
}

OSErr SoundConverterConvertBuffer(SoundConverter sc, const void *inputPtr,
                                  uint32_t inputFrames, void *outputPtr,
                                  uint32_t *outputFrames, uint32_t *outputBytes) {
    return sc ? sc->ConvertBuffer(inputPtr, inputFrames, outputPtr, outputFrames, outputBytes)
              : OSErr(paramErr);
}

OSErr SoundConverterFillBuffer(SoundConverter sc,
                               SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void *fillBufferDataRefCon, void *outputBuffer,
                               uint32_t outputBufferByteSize, uint32_t *bytesWritten,
                               uint32_t *framesWritten, uint32_t *outputFlags) {
    return sc ? sc->FillBuffer(fillBufferDataUPP, fillBufferDataRefCon, outputBuffer,
                               outputBufferByteSize, bytesWritten, framesWritten, outputFlags)
              : OSErr(paramErr);
}

OSErr SoundConverterEndConversion(SoundConverter sc, void *outputPtr,
                                  uint32_t *outputFrames, uint32_t *outputBytes) {
    return sc ? sc->EndConversion(outputPtr, outputFrames, outputBytes) : OSErr(paramErr);
}

}  // extern "C"
