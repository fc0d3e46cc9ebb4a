// Reading a sound media's first sample description.
#include "reader/QTReader.h"

#include <cstring>

namespace {

// 'in24', 'in32', 'fl32', 'fl64' and 'lpcm' samples are big-endian unless the
// description carries an 'enda' extension whose 16-bit flag is 1 (the atom's
// data, big-endian as in the file).
bool MarkedLittleEndian(SoundDescriptionHandle sound) {
    Handle extension = nullptr;
    if (GetSoundDescriptionExtension(sound, &extension, QT_FOURCC('e', 'n', 'd', 'a')) != noErr ||
        !extension)
        return false;
    int16_t flag = 0;
    if (GetHandleSize(extension) >= Size(sizeof flag)) std::memcpy(&flag, *extension, sizeof flag);
    DisposeHandle(extension);
    return EndianS16_BtoN(flag) == 1;
}

}  // namespace

OSErr ReadSoundDescription(Media media, Ptr *parameters, CmpSoundHeader *format,
                           bool *littleEndian, uint64_t *speakerMask, uint8_t *objectType) {
    Handle description = NewHandle(0);
    if (!description) return MemError() != noErr ? MemError() : OSErr(memFullErr);
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    OSErr result = GetMoviesError();
    if (result == noErr && (!*description ||
                            GetHandleSize(description) < Size(sizeof(SoundDescription))))
        result = badFormat;
    if (result != noErr) {
        DisposeHandle(description);
        return result;
    }
    SoundDescriptionHandle sound = reinterpret_cast<SoundDescriptionHandle>(description);

    Handle extension = nullptr;
    if (GetSoundDescriptionExtension(sound, &extension, siDecompressionParams) == noErr &&
        extension) {
        const Size size = GetHandleSize(extension);
        Ptr block = NewPtr(size);
        result = MemError();
        if (block && result == noErr) {
            HLock(extension);
            BlockMoveData(*extension, block, size);
            HUnlock(extension);
            if (parameters) *parameters = block;
            else DisposePtr(block);
        } else if (block) {
            DisposePtr(block);
        }
    }

    const SoundDescription &d = **sound;
    format->format = d.dataFormat;
    format->numChannels = uint32_t(int32_t(d.numChannels));
    format->sampleSize = uint16_t(d.sampleSize);
    format->sampleRate = d.sampleRate;
    format->compressionID = d.compressionID;
    if (littleEndian) *littleEndian = MarkedLittleEndian(sound);
    if (speakerMask) *speakerMask = SpeakerMaskOf(sound);
    if (objectType) *objectType = Mpeg4ObjectTypeOf(sound);

    if (extension) DisposeHandle(extension);
    DisposeHandle(description);
    return result;
}
