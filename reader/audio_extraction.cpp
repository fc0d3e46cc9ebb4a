// Audio extraction: a sound converter decompresses the sound track into
// 16-bit PCM, pulling compressed chunks through FillSourceData.
#include "reader/QTReader.h"
#include "reader/converter_extensions.h"
#include "reader/sound_time.h"
#include "reader/time_rescale.h"

#include <algorithm>
#include <cstring>

namespace {

// Marks the source as used up; the converter then drains what it holds.
void EndSource(AudioSourceState &state) {
    state.moreSource = false;
    state.extendedData.desc.buffer = nullptr;
    state.extendedData.desc.sampleCount = 0;
    state.extendedData.bufferSize = 0;
    state.extendedData.commonFrameSize = 0;
}

}  // namespace

Boolean FillSourceData(SoundComponentDataPtr *data, void *refCon) {
    AudioSourceState &state = *static_cast<AudioSourceState *>(refCon);
    ExtendedSoundComponentData &extended = state.extendedData;
    if (state.nextMediaTime >= state.sourceDuration) EndSource(state);
    if (!state.moreSource) {
        *data = &extended.desc;
        return false;
    }

    ByteCount byteCount = 0;
    ItemCount sampleCount = 0;
    TimeValue64 sampleTime = 0, durationPerSample = 0;
    // 64-bit media times: a fast clock (or a long sound) passes 2^31 units.
    OSErr err = GetMediaSample2(state.sourceMedia, reinterpret_cast<UInt8 *>(*state.sourceHandle),
                                state.maxBufferSize, &byteCount, state.nextMediaTime, &sampleTime,
                                &durationPerSample, nullptr, nullptr, nullptr, 0, &sampleCount,
                                nullptr);
    if (err != noErr || byteCount == 0 || sampleCount == 0) {
        // A sample that cannot be read is remembered, so that the sound
        // fails where it stops rather than ending there as if complete.
        if (err != noErr) state.readError = err;
        EndSource(state);
        *data = &extended.desc;
        return false;
    }

    const TimeValue64 chunkDuration = durationPerSample * TimeValue64(sampleCount);
    extended.desc.sampleCount = int32_t(std::min<TimeValue64>(chunkDuration, INT32_MAX));
    extended.desc.buffer = reinterpret_cast<Byte *>(*state.sourceHandle);
    extended.bufferSize = int32_t(byteCount);
    if (state.variableSizeSource) extended.commonFrameSize = int32_t(byteCount / sampleCount);
    const TimeValue64 next = sampleTime + chunkDuration;
    // A chunk that does not move forward would be fetched for ever.
    if (next <= state.nextMediaTime) {
        EndSource(state);
        *data = &extended.desc;
        return false;
    }
    if (state.chunksFetched < AudioSourceState::kTimedChunks)
        state.chunkStarts[state.chunksFetched] = sampleTime;
    if (state.timed) NoteTimedBuffer(*state.timed, sampleTime);
    ++state.chunksFetched;
    state.nextMediaTime = next;
    *data = &extended.desc;
    return true;
}

void ConvertPCM8To16(const uint8_t *src, uint32_t count, uint8_t *dst, uint32_t *bytes) {
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t sample = int16_t((int32_t(src[i]) - 128) * 256);
        memcpy(dst + 2 * size_t(i), &sample, sizeof sample);
    }
    *bytes = 2 * count;
}

void SoundConversionFormats(const CmpSoundHeader &source, SoundComponentData *input,
                            SoundComponentData *output) {
    // The host reads 16-bit PCM: every source is decompressed to 16 bits,
    // except 8-bit sound, which is widened after the converter.
    const int16_t sourceBits = int16_t(source.sampleSize);
    *input = SoundComponentData();
    input->format = source.format;
    input->numChannels = int16_t(source.numChannels);
    input->sampleSize = sourceBits;
    input->sampleRate = source.sampleRate;
    *output = *input;
    output->format = kSoundNotCompressed;
    output->sampleSize = sourceBits == 8 ? 8 : 16;
}

OSErr OpenSoundConverter(const SoundComponentData &input, SoundComponentData *output,
                         uint32_t *rate, SoundConverter *converter) {
    // Sound faster than a 16.16 rate holds is asked for at rate 0, which this
    // platform's converters take as the sound's own rate: nothing is
    // resampled. QuickTime 7 documents no such rate: a converter that
    // refuses it is asked for the rate the description states (a whole
    // fraction of the sound's own, 48000 Hz for 96000 Hz), and the sound is
    // delivered at that rate.
    if (*rate > 0xFFFF) output->sampleRate = 0;
    OSErr err = SoundConverterOpen(&input, output, converter);
    if (err != noErr && output->sampleRate == 0) {
        output->sampleRate = input.sampleRate;
        *rate = input.sampleRate >> 16;
        err = SoundConverterOpen(&input, output, converter);
    }
    return err;
}

uint32_t ConvertedSampleRate(const CmpSoundHeader &format, TimeScale mediaScale) {
    uint32_t rate = DeliveredSampleRate(format.sampleRate, mediaScale);
    if (rate <= 0xFFFF) return rate;
    SoundComponentData input, output;
    SoundConversionFormats(format, &input, &output);
    SoundConverter converter = nullptr;
    if (OpenSoundConverter(input, &output, &rate, &converter) == noErr && converter)
        SoundConverterClose(converter);
    return rate;
}

int CQTReader::BeginAudio() {
    EndAudio();  // a second begin starts from a clean state
    decompressionParams = nullptr;
    converter = nullptr;
    outputBuffers[0] = outputBuffers[1] = nullptr;
    sourceState = AudioSourceState();
    outputBufferSize = 0;
    framesDelivered = blockStartFrames = 0;
    restarted = false;
    timed = TimedSound();
    lastError = noErr;
    if (!movie) return -1;

    Track soundTrack = ChosenTrack(chosenSoundIndex);
    if (!soundTrack) return -1;
    Media media = GetTrackMedia(soundTrack);
    if (!media) return -1;
    lastError = ReadSoundDescription(media, &decompressionParams, &sourceFormat);
    if (lastError != noErr) {
        EndAudio();
        return -1;
    }

    SoundConversionFormats(sourceFormat, &inputFormat, &outputFormat);
    outputFrameBytes = uint32_t(inputFormat.numChannels > 0 ? inputFormat.numChannels : 0) *
                       uint32_t(outputFormat.sampleSize / 8);
    soundMediaTimeScale = GetMediaTimeScale(media);
    deliveredRate = DeliveredSampleRate(sourceFormat.sampleRate, soundMediaTimeScale);
    soundStartTime = qttime::Rescale(GetTrackOffset(soundTrack), soundMediaTimeScale,
                                     GetMovieTimeScale(movie), qttime::Rounding::Nearest);
    lastError = OpenSoundConverter(inputFormat, &outputFormat, &deliveredRate, &converter);
    if (lastError != noErr || !converter) {
        converter = nullptr;
        EndAudio();
        return -1;
    }
    SoundConverterSetInfo(converter, siClientAcceptsVBR, reinterpret_cast<void *>(1));
    lastError = SoundConverterSetInfo(converter, siDecompressionParams, decompressionParams);
    if (decompressionParams) {
        DisposePtr(decompressionParams);
        decompressionParams = nullptr;
    }
    if (lastError == siUnknownInfoType) lastError = noErr;
    if (lastError != noErr) {
        EndAudio();
        return -1;
    }
    // Whether the converter tells how a restart goes (this platform's
    // selectors, see converter_extensions.h): asked once, here, of the
    // converter that knows its sound's parameters.
    restartPreroll = -1;
    int32_t preroll = 0;
    if (SoundConverterGetInfo(converter, qtreader::kRestartPrerollPackets, &preroll) == noErr)
        restartPreroll = preroll > 0 ? preroll : 0;

    // A second of source at most per fetch; claims beyond 256 MiB are refused.
    const uint64_t fetchBytes = (uint64_t(deliveredRate) + 1000) * sourceFormat.numChannels * 4;
    if (fetchBytes > (uint64_t(1) << 28)) {
        EndAudio();
        return -1;
    }
    const uint32_t maxBufferSize = uint32_t(fetchBytes);
    outputBufferSize = kQTAudioOutputBufferBytes;
    for (Ptr &buffer : outputBuffers) {
        buffer = NewPtr(Size(outputBufferSize));
        if (MemError() != noErr || !buffer) {
            buffer = nullptr;
            EndAudio();
            return -1;
        }
    }
    lastError = SoundConverterBeginConversion(converter);
    if (lastError != noErr) {
        EndAudio();
        return -1;
    }

    sourceState.sourceMedia = media;
    sourceState.nextMediaTime = 0;
    sourceState.sourceDuration = GetMediaDecodeDuration(media);
    sourceState.moreSource = true;
    sourceState.maxBufferSize = maxBufferSize;
    sourceState.variableSizeSource = sourceFormat.compressionID == variableCompression;
    sourceState.sourceHandle = NewHandle(Size(maxBufferSize));
    if (MemError() != noErr || !sourceState.sourceHandle) {
        sourceState.sourceHandle = nullptr;
        EndAudio();
        return -1;
    }
    MoveHHi(sourceState.sourceHandle);
    HLock(sourceState.sourceHandle);

    ExtendedSoundComponentData &extended = sourceState.extendedData;
    extended = ExtendedSoundComponentData();
    extended.desc = inputFormat;
    extended.desc.flags = kExtendedSoundData;
    extended.desc.buffer = reinterpret_cast<Byte *>(*sourceState.sourceHandle);
    // The record's own size: 68 bytes with 32-bit pointers, more on 64-bit.
    extended.recordSize = int32_t(sizeof(ExtendedSoundComponentData));
    extended.extendedFlags = kExtendedSoundBufferSizeValid | kExtendedSoundSampleCountNotValid;
    if (sourceState.variableSizeSource)
        extended.extendedFlags |= kExtendedSoundCommonFrameSizeValid;

    currentBuffer = nullptr;
    alternation = 0;
    // A coarse media clock (Matroska's millisecond): each packet's sound is
    // timed by the packet, where the converter tells which sound is whose.
    BeginTimedSound();
    return 0;
}

int CQTReader::ReadAudio(uint8_t *dst, uint32_t *bytes, int64_t *position) {
    if (lastError != noErr || !converter || !dst || !bytes || !position) return -1;
    if (timed.on) return ReadTimedAudio(dst, bytes, position);
    currentBuffer = outputBuffers[alternation];
    alternation ^= 1;
    lastError = SoundConverterFillBuffer(converter, FillSourceData, &sourceState,
                                         currentBuffer, outputBufferSize, &bytesWritten,
                                         &framesWritten, &outputFlags);
    if (lastError != noErr) return -1;
    if (!(outputFlags & kSoundConverterHasLeftOverData) && bytesWritten == 0) {
        if (sourceState.readError == noErr) return 1;
        lastError = sourceState.readError;
        return -1;
    }
    if (bytesWritten == 0) return -1;
    if (bytesWritten > outputBufferSize) bytesWritten = outputBufferSize;

    const uint8_t *pcm = reinterpret_cast<const uint8_t *>(currentBuffer);
    if (outputFormat.sampleSize == 8) {
        ConvertPCM8To16(pcm, bytesWritten, dst, bytes);
    } else {
        memcpy(dst, pcm, bytesWritten);
        *bytes = bytesWritten;
    }
    if (restarted) StartAtFirstSound();
    // The position is where the sound delivered so far ends, so that one
    // block ends where the next begins.
    blockStartFrames = framesDelivered;
    if (outputFrameBytes) framesDelivered += bytesWritten / outputFrameBytes;
    *position = soundStartTime +
                qtreader::MediaTimeOfFrames(framesDelivered, soundMediaTimeScale,
                                            qtreader::FixedRate(deliveredRate, inputFormat.sampleRate));
    return 0;
}

void CQTReader::StartAtFirstSound() {
    restarted = false;
    // A decoder that overlaps each packet with the one before gives nothing
    // for the first after a restart: the sound begins with the next chunk.
    // A converter that does not tell restarts (QuickTime 7's) times the
    // sound from the chunk it restarted with.
    if (restartPreroll < 0) return;
    int32_t silent = 0;
    if (SoundConverterGetInfo(converter, qtreader::kSilentLeadingSourceBuffers, &silent) != noErr)
        return;
    if (silent <= 0 || silent >= sourceState.chunksFetched ||
        silent >= AudioSourceState::kTimedChunks)
        return;
    const uint64_t rate = qtreader::FixedRate(deliveredRate, inputFormat.sampleRate);
    const uint64_t first =
        qtreader::FramesOfMediaTime(sourceState.chunkStarts[silent], soundMediaTimeScale, rate);
    if (first > framesDelivered) framesDelivered = first;
}

uint64_t CQTReader::SoundBlockStartMicroseconds() const { return MicrosecondsOfFrames(blockStartFrames); }

uint64_t CQTReader::SoundEndMicroseconds() const { return MicrosecondsOfFrames(framesDelivered); }

uint64_t CQTReader::MicrosecondsOfFrames(uint64_t frames) const {
    if (soundMediaTimeScale <= 0) return 0;
    constexpr auto kDown = qttime::Rounding::TowardMinusInfinity;
    const int64_t start = soundStartTime > 0 ? soundStartTime : 0;
    const uint64_t rate = qtreader::FixedRate(deliveredRate, inputFormat.sampleRate);
    const int64_t count = frames > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(frames);
    const int64_t fixedRate = rate > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(rate);
    const int64_t startUs =
        qttime::Rescale(start, qttime::kMicrosecondsPerSecond, soundMediaTimeScale, kDown);
    const int64_t framesUs =
        qttime::Rescale(count, qttime::kMicrosecondsPerSecond * 65536, fixedRate, kDown);
    // Both are at least 0: their sum fits 64 unsigned bits.
    return uint64_t(startUs) + uint64_t(framesUs);
}

int CQTReader::EndAudio() {
    if (converter) {
        Ptr flushInto = currentBuffer ? currentBuffer : outputBuffers[0];
        if (flushInto)
            SoundConverterEndConversion(converter, flushInto, &framesWritten, &outputBufferSize);
    }
    if (sourceState.sourceHandle) {
        DisposeHandle(sourceState.sourceHandle);
        sourceState.sourceHandle = nullptr;
    }
    if (converter) {
        SoundConverterClose(converter);
        converter = nullptr;
    }
    for (Ptr &buffer : outputBuffers) {
        if (buffer) DisposePtr(buffer);
        buffer = nullptr;
    }
    if (decompressionParams) {
        DisposePtr(decompressionParams);
        decompressionParams = nullptr;
    }
    currentBuffer = nullptr;
    return 0;
}
