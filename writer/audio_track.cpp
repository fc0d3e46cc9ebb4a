// The sound path: one track filled block by block with the host's 16-bit PCM,
// compressed by a sound converter into the stored format. Every sound sample
// lasts one unit of a media time scale equal to the sample rate. The begin
// is in audio_track_begin.cpp.
#include "writer/QTWriter.h"
#include "writer/track_edits.h"

#include <cstdio>

int CQTWriter::WriteAudioBlock(const uint8_t *samples, uint32_t frames, int32_t *byteCount) {
    lastError = noErr;
    // After a failed conversion the buffer is gone: every later block fails.
    if (!converter || !outputBuffer || !samples || !byteCount) return -1;
    const uint32_t bytesPerInputFrame =
        static_cast<uint32_t>(inputSound.numChannels) * (inputSound.sampleSize / 8);
    if (bytesPerInputFrame == 0) return -1;

    // Only the frames the packet holds are read: a short last packet is
    // converted as it is, and a long one in block-sized pieces.
    const uint32_t blockFrames = frames < framesPerBlock ? frames : framesPerBlock;
    uint32_t remaining = *byteCount > 0 ? static_cast<uint32_t>(*byteCount) / bytesPerInputFrame : 0;
    if (blockFrames == 0) return remaining == 0 ? 0 : -1;

    int64_t stored = 0;
    bool added = false;
    while (remaining > 0) {
        const uint32_t chunk = remaining < blockFrames ? remaining : blockFrames;
        int32_t chunkBytes = -1;
        if (ConvertBlock(samples, chunk, &chunkBytes) != 0) return -1;
        if (chunkBytes >= 0) {
            stored += chunkBytes;
            added = true;
        }
        samples += static_cast<size_t>(chunk) * bytesPerInputFrame;
        remaining -= chunk;
    }
    if (added) *byteCount = static_cast<int32_t>(stored);
    return 0;
}

// Converts `frames` frames and adds what comes out. `storedBytes` is left
// alone when the converter kept everything back.
int CQTWriter::ConvertBlock(const uint8_t *samples, uint32_t frames, int32_t *storedBytes) {
    lastError = SoundConverterConvertBuffer(converter, samples, frames, outputBuffer,
                                            &outputFrames, &outputBytes);
    if (lastError == noErr && outputBytes > outputBufferBytes) lastError = codecSizeErr;
    if (lastError != noErr) {
        // Not an allocation that failed: the fixed message, kept on purpose.
        printf("NewPtrClear error");
        DisposePtr(outputBuffer);
        outputBuffer = nullptr;
        return -1;
    }
    if (outputBytes == 0) return 0;
    return StoreConvertedSound(storedBytes);
}

// Adds the outputBytes at outputBuffer to the media as outputFrames frames.
int CQTWriter::StoreConvertedSound(int32_t *storedBytes) {
    lastError = PtrToXHand(outputBuffer, sampleData, static_cast<Size>(outputBytes));
    if (lastError != noErr) {
        printf("NewPtrClear error");
        DisposePtr(outputBuffer);
        outputBuffer = nullptr;
        return -1;
    }
    // The size comes from the packet geometry; it may never claim more than
    // the handle holds.
    const uint64_t size = static_cast<uint64_t>(outputInfo.bytesPerFrame) * outputFrames;
    if (size > outputBytes) {
        lastError = codecSizeErr;
        printf("AddMediaSample error");
        SetHandleSize(sampleData, 0);
        return -1;
    }
    // Every sample lasts one unit; 2^31 of them are 12.4 hours at 48 kHz, so
    // media times are 64-bit.
    const uint64_t samples = static_cast<uint64_t>(outputInfo.samplesPerPacket) * outputFrames;
    if (samples > UINT32_MAX ||
        GetMediaDecodeDuration(soundMedia) + static_cast<TimeValue64>(samples) >
            kLongestInsertableMedia) {
        // Longer than its track can show: refused here, not after the movie.
        lastError = kQTTimeValueTooBigErr;
        printf("AddMediaSample error");
        SetHandleSize(sampleData, 0);
        return -1;
    }
    lastError = AddMediaSample2(soundMedia, reinterpret_cast<const UInt8 *>(*sampleData),
                                static_cast<ByteCount>(size), 1, 0,
                                reinterpret_cast<SampleDescriptionHandle>(soundDesc),
                                static_cast<ItemCount>(samples), 0, nullptr);
    SetHandleSize(sampleData, 0);
    if (lastError != noErr) {
        printf("AddMediaSample error");
        return -1;
    }
    *storedBytes = static_cast<int32_t>(size);
    bytesWritten += static_cast<int64_t>(size);
    return 0;
}

int CQTWriter::EndAudioTrack() {
    lastError = noErr;
    int result = 0;
    // The converter's tail; skipped when a failed block took the buffer away.
    if (converter && outputBuffer) {
        lastError = SoundConverterEndConversion(converter, outputBuffer, &outputFrames, &outputBytes);
        if (lastError == noErr && outputBytes > outputBufferBytes) lastError = codecSizeErr;
        if (lastError != noErr) {
            printf("NewPtrClear error");
            result = -1;
        } else if (outputBytes > 0) {
            int32_t tailBytes = 0;
            if (StoreConvertedSound(&tailBytes) != 0) result = -1;
        }
    }
    const OSErr flushError = lastError;

    // What was stored before a failure still goes into the track.
    OSErr err = EndMediaEdits(soundMedia);
    if (err != noErr) {
        lastError = err;
        printf("EndMediaEdits error");
        ReleaseSoundState();
        return -1;
    }
    err = InsertWholeMedia(soundTrack, soundMedia);
    ReleaseSoundState();
    if (err != noErr) {
        lastError = err;
        printf("InsertMediaIntoTrack error");
        return -1;
    }
    lastError = flushError;
    return result;
}

void CQTWriter::ReleaseSoundState() {
    if (outputBuffer) DisposePtr(outputBuffer);
    outputBuffer = nullptr;
    outputBufferBytes = 0;
    if (converter) SoundConverterClose(converter);
    converter = nullptr;
    if (compressionParams) DisposeHandle(compressionParams);
    compressionParams = nullptr;
    if (sampleData) DisposeHandle(sampleData);
    sampleData = nullptr;
    if (soundDesc) DisposeHandle(reinterpret_cast<Handle>(soundDesc));
    soundDesc = nullptr;
}
