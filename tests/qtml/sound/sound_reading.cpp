/*
 * Pulls a movie's first sound track through a sound converter and gathers the PCM with what the
 * converter says about it. DecompressFirstSoundTrack sets up the converter and one Source record,
 * then asks for blocks until one comes back empty; during those requests the converter calls Fill,
 * which fetches the next media samples into the record they share. Source.next ties the two
 * together: Fill moves it on and the loop notes it after each block. Settings go in before the
 * conversion begins, and the closing questions are put before the converter is closed.
 */
#include "tests/qtml/sound/sound_reading.h"

#include "platform/qtml/sound/sound_converter_extensions.h"

#include <cstring>

namespace qtmlread {

namespace {

struct Source {
    ExtendedSoundComponentData data;
    Handle handle = nullptr;
    Media media = nullptr;
    TimeValue next = 0;
    TimeValue duration = 0;
    int32_t maxSize = 0;
    bool more = true;
    bool variable = false;
    int fills = 0;  // calls of the fill procedure
};

void EndSource(Source &s) {
    s.more = false;
    s.data.desc.buffer = nullptr;
    s.data.desc.sampleCount = 0;
    s.data.bufferSize = 0;
    s.data.commonFrameSize = 0;
}

// Hands the converter the next run of media samples, or returns false when there is none. Once
// more is false it stays so, thus a read that failed before the end of the media is not tried
// again by a later call.
Boolean Fill(SoundComponentDataPtr *data, void *refCon) {
    auto &s = *static_cast<Source *>(refCon);
    ++s.fills;
    if (s.next >= s.duration) EndSource(s);
    *data = &s.data.desc;
    if (!s.more) return false;
    int32_t bytes = 0, count = 0;
    TimeValue sampleTime = 0, perSample = 0;
    s.data.desc.buffer = reinterpret_cast<Byte *>(*s.handle);
    OSErr err = GetMediaSample(s.media, s.handle, s.maxSize, &bytes, s.next, &sampleTime, &perSample,
                               nullptr, nullptr, 0, &count, nullptr);
    if (err != noErr || bytes == 0) {
        EndSource(s);
        return false;
    }
    // The length in media time is the number of samples times the length of one: a single packet
    // of 1024 ticks gives 1024 and moves next on by 1024. The next start is counted from
    // sampleTime, where the found sample begins, which may lie before the time asked for.
    s.data.desc.sampleCount = perSample * count;
    s.next = sampleTime + perSample * count;
    s.data.bufferSize = bytes;
    if (s.variable) s.data.commonFrameSize = bytes / count;
    return true;
}

}  // namespace

DecompressedSound DecompressFirstSoundTrack(Movie movie, uint32_t blockBytes) {
    DecompressedSound result;
    Track track = GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType);
    Media media = GetTrackMedia(track);
    if (!media) {
        result.error = invalidMedia;
        return result;
    }
    Handle descH = NewHandle(0);
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(descH));
    if ((result.error = GetMoviesError()) != noErr) return result;
    auto desc = reinterpret_cast<SoundDescriptionHandle>(descH);
    const SoundDescription d = **desc;
    Handle wave = nullptr;
    Ptr params = nullptr;
    if (GetSoundDescriptionExtension(desc, &wave, QT_FOURCC('w', 'a', 'v', 'e')) == noErr && wave) {
        params = NewPtr(GetHandleSize(wave));
        std::memcpy(params, *wave, size_t(GetHandleSize(wave)));
        DisposeHandle(wave);
    }
    DisposeHandle(descH);

    SoundComponentData input = {0, d.dataFormat, d.numChannels, d.sampleSize, d.sampleRate, 0, nullptr, 0};
    SoundComponentData output = input;
    output.format = kSoundNotCompressed;
    SoundConverter sc = nullptr;
    if ((result.error = SoundConverterOpen(&input, &output, &sc)) != noErr) {
        DisposePtr(params);
        return result;
    }
    SoundConverterSetInfo(sc, siClientAcceptsVBR, reinterpret_cast<void *>(1));
    OSErr err = SoundConverterSetInfo(sc, siDecompressionParams, params);
    DisposePtr(params);
    if (err != noErr && err != siUnknownInfoType) {
        result.error = err;
        SoundConverterClose(sc);
        return result;
    }
    Source source;
    std::memset(&source.data, 0, sizeof source.data);
    source.data.desc = input;
    source.data.desc.flags = kExtendedSoundData;
    source.data.recordSize = sizeof(ExtendedSoundComponentData);
    source.variable = d.compressionID == variableCompression;
    source.data.extendedFlags = kExtendedSoundBufferSizeValid | kExtendedSoundSampleCountNotValid |
                                (source.variable ? kExtendedSoundCommonFrameSizeValid : 0);
    source.media = media;
    source.duration = GetMediaDuration(media);
    // The rate is 16.16 fixed point, so the shift leaves whole hertz. Mono at 22050 Hz gets (22050
    // + 1000) * 4 = 92200 bytes, the limit given for one fetch.
    source.maxSize = int32_t(((d.sampleRate >> 16) + 1000) * uint32_t(d.numChannels) * 4);
    source.handle = NewHandle(source.maxSize);
    HLock(source.handle);
    source.data.desc.buffer = reinterpret_cast<Byte *>(*source.handle);

    std::vector<uint8_t> block(blockBytes);
    result.error = SoundConverterBeginConversion(sc);
    while (result.error == noErr) {
        uint32_t bytes = 0, frames = 0, flags = 0;
        result.error = SoundConverterFillBuffer(sc, Fill, &source, block.data(), blockBytes, &bytes,
                                                &frames, &flags);
        if (result.error != noErr) break;
        if (bytes == 0) {
            // An empty block ends the sound, but one that still claims left-over data is turned
            // into an error, so that a cut-off result does not pass for a whole one.
            if (flags & kSoundConverterHasLeftOverData) result.error = paramErr;
            break;
        }
        ++result.reads;
        if (d.sampleSize == 8) {
            // Unsigned bytes rest at 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
            for (uint32_t i = 0; i < bytes; ++i) result.pcm.push_back(int16_t((block[i] - 128) * 256));
        } else {
            const size_t at = result.pcm.size();
            result.pcm.resize(at + bytes / 2);
            std::memcpy(result.pcm.data() + at, block.data(), bytes);
        }
        result.positions.push_back(source.next);
        std::vector<qtml::SoundSourcePiece> room(1024);
        // The count goes in as the room available, 1024, and comes back as the number of pieces
        // written.
        qtml::SoundSourcePieces told = {int32_t(room.size()), -1, room.data()};
        if (SoundConverterGetInfo(sc, qtml::kSourcePiecesSelector, &told) != noErr || told.count < 0)
            result.piecesTold = false;
        else
            result.pieces.insert(result.pieces.end(), room.begin(), room.begin() + told.count);
    }
    SoundConverterGetInfo(sc, qtml::kSilentLeadingSourceBuffersSelector, &result.silentLeadingBuffers);
    SoundConverterGetInfo(sc, qtml::kRestartPrerollPacketsSelector, &result.restartPreroll);
    uint32_t frames = 0, bytes = 0;
    SoundConverterEndConversion(sc, block.data(), &frames, &bytes);
    SoundConverterClose(sc);
    DisposeHandle(source.handle);
    result.fills = source.fills;
    return result;
}

}  // namespace qtmlread
