// Seeking: the video moves to a key frame, the sound restarts its converter
// from the media sample that holds the asked time.
#include "reader/QTReader.h"
#include "reader/sound_time.h"
#include "reader/time_rescale.h"

namespace {

const OSType kVideoType = VideoMediaType;

// The next frame start the movie shows after `time` (at it too when
// `fromEdge`), or -1.
TimeValue NextFrameTime(Movie movie, TimeValue time, bool fromEdge) {
    const int16_t flags = fromEdge ? int16_t(nextTimeMediaSample | nextTimeEdgeOK)
                                   : int16_t(nextTimeMediaSample);
    TimeValue found = -1, duration = 0;
    GetMovieNextInterestingTime(movie, flags, 1, &kVideoType, time, 0, &found, &duration);
    return duration > 0 ? found : -1;
}

}  // namespace

int CQTReader::SeekVideo(int64_t mediaTime, int32_t *frameIndex, int64_t *frameStart) {
    if (!videoBegun || !movie || !frameIndex || !frameStart) return -1;
    const TimeScale movieScale = GetMovieTimeScale(movie);
    const int64_t wanted =
        qttime::Rescale(mediaTime < 0 ? 0 : mediaTime, movieScale, videoMediaTimeScale, qttime::Rounding::Nearest);
    const TimeValue target = qttime::ClampToTimeValue(wanted);

    // Backward from the target, the target itself included.
    TimeValue key = -1, keyDuration = 0;
    GetMovieNextInterestingTime(movie, int16_t(nextTimeSyncSample | nextTimeEdgeOK), 1,
                                &kVideoType, target, -0x10000, &key, &keyDuration);
    const TimeValue first = NextFrameTime(movie, 0, true);
    if (first < 0) return -1;
    if (key < first) key = first;  // a target before every key frame: the start

    // The index the frame would have reached when read from the start.
    int32_t index = 0;
    for (TimeValue t = first; t >= 0 && t < key; t = NextFrameTime(movie, t, false)) ++index;

    currentTime = key;
    searchFromEdge = true;
    videoReadError = noErr;  // a cut further on is met again when reached
    *frameIndex = index;
    *frameStart = qttime::Rescale(key, videoMediaTimeScale, movieScale, qttime::Rounding::Nearest);
    return 0;
}

int CQTReader::SeekAudio(int64_t mediaTime, int64_t *position) {
    if (!converter || !sourceState.sourceHandle || !position) return -1;
    // The sound's media begins where the track starts in the movie.
    mediaTime -= soundStartTime;
    if (mediaTime < 0) mediaTime = 0;
    if (mediaTime >= sourceState.sourceDuration) return 1;

    // Where the media sample that holds the time starts: the converter
    // cannot begin inside a compressed packet.
    TimeValue64 sampleTime = 0;
    lastError = GetMediaSample2(sourceState.sourceMedia, nullptr, 0, nullptr, mediaTime, &sampleTime,
                                nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    if (lastError != noErr) return -1;
    // Some decoders lean on the packets before (Vorbis gives no sound for the
    // first packet after a restart, Opus comes to the sound over 80 ms): the
    // converter then begins as many packets earlier as it asks, and the host
    // cuts what comes before the time asked. A converter that does not say
    // (QuickTime 7's) begins at the packet itself.
    // Sound timed by its packets begins further back still: a second before
    // the time, so that the clock has come to the times the packets before
    // would have brought it to (it starts its count again every few packets).
    const TimeValue64 settled = timed.on ? mediaTime - soundMediaTimeScale : sampleTime;
    for (int32_t packet = 0; (packet < restartPreroll || sampleTime > settled) && sampleTime > 0;
         ++packet) {
        TimeValue64 earlier = sampleTime;
        lastError = GetMediaSample2(sourceState.sourceMedia, nullptr, 0, nullptr, sampleTime - 1,
                                    &earlier, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                    nullptr);
        if (lastError != noErr) return -1;
        if (earlier >= sampleTime) break;
        // Nor does it go back to the media's first packet unless the time
        // lies in the second: ffmpeg's seek lands on the first cluster of a
        // Matroska file and passes over a packet before the stream's zero
        // (Opus' codec delay), whose priming its decoder then leaves out of
        // the next; the clock counts from there as its does.
        if (timed.on && earlier == 0 && packet > 0) break;
        sampleTime = earlier;
    }

    // The converter starts over: what it held belongs to the old place. Its
    // settings (the decompression parameters) stay.
    uint32_t frames = 0, bytes = 0;
    Ptr flushInto = currentBuffer ? currentBuffer : outputBuffers[0];
    SoundConverterEndConversion(converter, flushInto, &frames, &bytes);
    lastError = SoundConverterBeginConversion(converter);
    if (lastError != noErr) return -1;

    sourceState.nextMediaTime = sampleTime;
    sourceState.moreSource = true;
    sourceState.readError = noErr;
    sourceState.chunksFetched = 0;
    restarted = true;
    if (timed.on) timed.Restart();
    ExtendedSoundComponentData &extended = sourceState.extendedData;
    extended.desc.buffer = reinterpret_cast<Byte *>(*sourceState.sourceHandle);
    extended.desc.sampleCount = 0;
    extended.bufferSize = 0;
    extended.commonFrameSize = 0;
    currentBuffer = nullptr;
    alternation = 0;

    const uint64_t rate = qtreader::FixedRate(deliveredRate, inputFormat.sampleRate);
    framesDelivered = blockStartFrames =
        qtreader::FramesOfMediaTime(sampleTime, soundMediaTimeScale, rate);
    *position =
        soundStartTime + qtreader::MediaTimeOfFrames(framesDelivered, soundMediaTimeScale, rate);
    return 0;
}
