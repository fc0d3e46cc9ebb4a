// The sound path's begin: the track and media, the sound converter, the
// block size the host's packets must have, and the sound description.
#include "writer/QTWriter.h"
#include "writer/converter_extensions.h"

#include <cstdio>

namespace {

constexpr OSType kWaveExtension = QT_FOURCC('w', 'a', 'v', 'e');
constexpr int32_t kFallbackBlockBytes = 20480;
constexpr int32_t kOutputFlag = 0x80;

}  // namespace

int CQTWriter::FailSoundBegin(const char *message) {
    printf("%s", message);
    ReleaseSoundState();
    return -1;
}

int CQTWriter::BeginAudioTrack(uint32_t *framesOut, int32_t *acceptedBytesOut,
                               int32_t bytesWanted) {
    lastError = noErr;
    ReleaseSoundState();  // nothing of an earlier track is carried into this one
    const TimeScale rate = static_cast<TimeScale>(outputSound.sampleRate >> 16);
    if (rate == 0 || inputSound.sampleRate == 0) {
        lastError = paramErr;
        printf("sound sample rate out of range\n");
        return -1;
    }

    soundTrack = NewMovieTrack(movie, 0, 0, kFullVolume);
    lastError = GetMoviesError();
    if (lastError != noErr) return FailSoundBegin("NewMovieTrack error");
    soundMedia = NewTrackMedia(soundTrack, SoundMediaType, rate, nullptr, 0);
    lastError = GetMoviesError();
    if (lastError != noErr) return FailSoundBegin("NewTrackMedia error");
    // From here on every failure prints "NewPtrClear error", whichever call
    // failed: the message is fixed word for word and kept so on purpose.
    sampleData = NewHandle(0);
    if (!sampleData) {
        lastError = MemError() != noErr ? MemError() : OSErr(memFullErr);
        return FailSoundBegin("NewPtrClear error");
    }
    lastError = BeginMediaEdits(soundMedia);
    if (lastError != noErr) return FailSoundBegin("BeginMediaEdits error");

    outputSound.flags |= kOutputFlag;
    compressionParams = nullptr;
    lastError = SoundConverterOpen(&inputSound, &outputSound, &converter);
    if (lastError != noErr) {
        converter = nullptr;
        return FailSoundBegin("SoundConverter open error.\n");
    }
    lastError = SoundConverterSetInfo(converter, siCompressionChannels, &outputSound.numChannels);
    // The bit rate asked for, before the parameters that depend on it are
    // read. A converter without this platform's selector, or of a format
    // without a bit rate to choose, keeps its own.
    if (chosenBitRate > 0) {
        uint32_t bitRate = chosenBitRate;
        const OSErr taken = SoundConverterSetInfo(converter, qtwriter::kCompressionBitRate, &bitRate);
        if (taken != noErr && taken != siUnknownInfoType) {
            lastError = taken;
            return FailSoundBegin("ConverterErr error");
        }
    }

    // Present only when the converter hands back a handle.
    if (SoundConverterGetInfo(converter, siCompressionParams, &compressionParams) != noErr)
        compressionParams = nullptr;
    if (compressionParams) {
        HLock(compressionParams);
        lastError = SoundConverterSetInfo(converter, siCompressionParams, *compressionParams);
        HUnlock(compressionParams);
        if (lastError != noErr) return FailSoundBegin("ConverterErr error");
    }

    CompressionInfo inputInfo = {};
    if (ReadCompressionInfo(inputSound, &inputInfo) != 0) return FailSoundBegin("ConverterErr error");
    if (ReadCompressionInfo(outputSound, &outputInfo) != 0)
        return FailSoundBegin("ConverterErr error");
    outputInfo.bytesPerFrame =
        static_cast<uint16_t>(outputInfo.bytesPerPacket * outputSound.numChannels);

    if (ChooseBlockSize(bytesWanted, acceptedBytesOut) != 0)
        return FailSoundBegin("SoundConverterGetBufferSizes error\n");
    if (framesOut) *framesOut = framesPerBlock;

    outputBuffer = NewPtrClear(static_cast<Size>(outputBytes));
    lastError = MemError();
    if (lastError == noErr && !outputBuffer) lastError = memFullErr;
    if (lastError != noErr) return FailSoundBegin("NewPtrClear error");
    outputBufferBytes = outputBytes;

    lastError = SoundConverterBeginConversion(converter);
    if (lastError != noErr) return FailSoundBegin("NewPtrClear error");

    soundDesc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(sizeof(SoundDescriptionV1)));
    if (!soundDesc) {
        lastError = memFullErr;
        return FailSoundBegin("NewPtrClear error");
    }
    FillSoundDescription();
    if (compressionParams) {
        lastError = AddSoundDescriptionExtension(soundDesc, compressionParams, kWaveExtension);
        if (lastError != noErr) return FailSoundBegin("NewPtrClear error");
    }
    return 0;
}

// Packet geometry of `format`: the converter's own answer when it is about
// that format, otherwise QuickTime's table.
int CQTWriter::ReadCompressionInfo(const SoundComponentData &format, CompressionInfo *info) {
    *info = CompressionInfo{};
    info->recordSize = sizeof(CompressionInfo);
    lastError = SoundConverterGetInfo(converter, siCompressionFactor, info);
    if (lastError == noErr && info->format == format.format) return 0;
    lastError = GetCompressionInfo(fixedCompression, format.format, format.numChannels,
                                   format.sampleSize, info);
    return lastError == noErr ? 0 : -1;
}

// The first input byte count per block that the converter takes: the host's
// packet, twice or four times it, or 20480 bytes.
int CQTWriter::ChooseBlockSize(int32_t bytesWanted, int32_t *acceptedBytesOut) {
    const int64_t wanted = bytesWanted > 0 ? bytesWanted : 0;
    const int64_t targets[] = {wanted, 2 * wanted, 4 * wanted, kFallbackBlockBytes};
    for (int64_t target : targets) {
        if (target > INT32_MAX) continue;
        uint32_t inputBytes = 0;
        lastError = SoundConverterGetBufferSizes(converter, static_cast<uint32_t>(target),
                                                 &framesPerBlock, &inputBytes, &outputBytes);
        if (lastError == noErr) {
            if (acceptedBytesOut) *acceptedBytesOut = static_cast<int32_t>(target);
            return 0;
        }
    }
    return -1;
}

// A version 1 sound description of the stored sound.
void CQTWriter::FillSoundDescription() {
    SoundDescriptionV1 &d = *reinterpret_cast<SoundDescriptionV1Ptr>(*soundDesc);
    d.desc.descSize = sizeof(SoundDescriptionV1);
    d.desc.dataFormat = outputSound.format;
    d.desc.resvd1 = 0;
    d.desc.resvd2 = 0;
    d.desc.dataRefIndex = 1;
    d.desc.version = 1;
    d.desc.revlevel = 0;
    d.desc.vendor = 0;
    d.desc.numChannels = outputSound.numChannels;
    d.desc.sampleSize = outputSound.sampleSize;
    d.desc.compressionID = 0;
    d.desc.packetSize = 0;
    d.desc.sampleRate = outputSound.sampleRate;
    d.samplesPerPacket = outputInfo.samplesPerPacket;
    d.bytesPerPacket = outputInfo.bytesPerPacket;
    d.bytesPerFrame = outputInfo.bytesPerFrame;
    d.bytesPerSample = outputInfo.bytesPerSample;
}
