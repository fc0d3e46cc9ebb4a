// The reader bridge over g_reader.
#include "bridge/reader_bridge.h"
#include "bridge/reader_instance.h"
#include "reader/time_rescale.h"
#include "picture/I420Picture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

CQTReader g_reader;

QTMovieInfo g_movieInfo;
QTTrackInfo g_videoTrack;
QTTrackInfo g_audioTrack;
uint64_t g_videoClock;
uint64_t g_audioClock;
int32_t g_videoEnded;
int32_t g_audioEnded;
int32_t g_frameIndex;

namespace {

// Sound reads that fail, one after the other, before the sound is given up:
// a failure the reader records stays in force, so retrying for ever would
// only hand the host empty reads.
constexpr int kAudioFailuresBeforeEnd = 8;
int g_audioFailures;

// Set once a sample could not be read: the reading ends with it.
int g_readFailure;

// Set when a stream ended because the file is cut short before its next
// sample: the other stream still delivers what is there, and the end of
// both is then reported as the cut.
int32_t g_videoCut;
int32_t g_audioCut;

// Where the track shows the frame after the last one delivered; known once
// a frame has been.
uint64_t g_nextFrameTime;
bool g_nextFrameTimeKnown;

// Every track's description, and the cover art's, from the last info call.
std::vector<QTTrackInfo> g_tracks;
std::vector<QTTrackInfo> g_coverArt;

// What a failure to read a sample means for its stream: the file ends
// before it (the stream ends there, cut), a read error (the reading fails),
// or neither (a sample that does not decode).
enum class ReadFailure { Cut, Failed, Other };

ReadFailure FailureOf(OSErr err) {
    if (err == eofErr) return ReadFailure::Cut;
    if (err == ioErr) return ReadFailure::Failed;
    // The pictures' decompressor failed the track as it played.
    if (err == noCodecErr || err == codecErr) return ReadFailure::Failed;
    return ReadFailure::Other;
}

bool MovieHasVideo() { return g_videoTrack.mediaDuration != 0; }
bool MovieHasAudio() { return g_movieInfo.hasAudio != 0; }

// A media time in microseconds (rounded down); a track without a time scale
// has no time, and nothing lies before the movie's start.
uint64_t ToMicroseconds(int64_t time, int32_t timeScale) {
    if (time <= 0) return 0;
    const int64_t us = qttime::Rescale(time, qttime::kMicrosecondsPerSecond, timeScale,
                                       qttime::Rounding::TowardMinusInfinity);
    return uint64_t(us) >= QT_END_TIME ? QT_END_TIME - 1 : uint64_t(us);
}

// A time in microseconds counted in a media's units, rounded to the nearest.
int64_t MicrosecondsToMedia(uint64_t time, int32_t timeScale) {
    const int64_t us = time > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(time);
    return qttime::Rescale(us, timeScale, qttime::kMicrosecondsPerSecond, qttime::Rounding::Nearest);
}

// The longer of the two streams, in microseconds.
uint64_t MovieDurationMicroseconds() {
    uint64_t longest = ToMicroseconds(g_movieInfo.duration, g_movieInfo.timeScale);
    if (MovieHasVideo())
        longest = std::max(longest, ToMicroseconds(g_videoTrack.startTime + g_videoTrack.mediaDuration,
                                                   g_videoTrack.mediaTimeScale));
    if (MovieHasAudio())
        longest = std::max(longest, ToMicroseconds(g_audioTrack.startTime + g_audioTrack.mediaDuration,
                                                   g_audioTrack.mediaTimeScale));
    return longest;
}

void NextVideoFrame(uint8_t *buffer, uint32_t *byteCount, int32_t *trackIndex,
                    uint64_t *startTime, uint64_t *endTime) {
    int32_t size = 0;
    int64_t start = 0, duration = 0, untilNext = 0;
    const int result =
        g_reader.ReadVideoFrame(g_frameIndex, buffer, &size, &start, &duration, &untilNext);
    *byteCount = uint32_t(size);
    if (result == 0) {
        const int32_t scale = g_videoTrack.mediaTimeScale;
        *startTime = ToMicroseconds(start, scale);
        *endTime = ToMicroseconds(start + duration, scale);
        g_nextFrameTime = ToMicroseconds(start + untilNext, scale);
        g_nextFrameTimeKnown = true;
        *trackIndex = g_videoTrack.trackIndex;
        g_videoClock = *startTime;
    } else {
        *startTime = *endTime = g_videoClock;
        *trackIndex = 0;
        const ReadFailure failure = FailureOf(g_reader.videoReadError);
        if (failure == ReadFailure::Failed) g_readFailure = QT_READ_FAILED;
        if (failure == ReadFailure::Cut) g_videoCut = 1;
        if (failure == ReadFailure::Cut || g_frameIndex >= g_videoTrack.frameCount) {
            g_videoEnded = 1;
            g_videoClock = QT_END_TIME;
        }
    }
    ++g_frameIndex;
}

void NextAudioBlock(uint8_t *buffer, uint32_t *byteCount, int32_t *trackIndex,
                    uint64_t *startTime, uint64_t *endTime) {
    int64_t position = 0;
    const int result = g_reader.ReadAudio(buffer, byteCount, &position);
    if (result == 0) {
        g_audioFailures = 0;
        // After a seek the first sound may begin later than the clock; sound
        // timed by its packets begins where its packet puts it, which may be
        // a few frames before the block before ended.
        *endTime = std::min<uint64_t>(g_reader.SoundEndMicroseconds(), QT_END_TIME - 1);
        const uint64_t blockStart = g_reader.SoundBlockStartMicroseconds();
        *startTime = std::min(g_reader.SoundTimedByPackets() ? blockStart : std::max(g_audioClock, blockStart),
                              *endTime);
        *trackIndex = g_audioTrack.trackIndex;
        g_audioClock = *endTime;
        return;
    }
    *startTime = *endTime = g_audioClock;
    *trackIndex = 0;
    const ReadFailure failure = result == 1 ? ReadFailure::Other : FailureOf(g_reader.lastError);
    if (failure == ReadFailure::Failed) g_readFailure = QT_READ_FAILED;
    if (failure == ReadFailure::Cut) g_audioCut = 1;
    if (result == 1 || failure == ReadFailure::Cut || ++g_audioFailures >= kAudioFailuresBeforeEnd) {
        g_audioEnded = 1;
        g_audioClock = QT_END_TIME;
    }
}

}  // namespace

int qt_reader_open(const char *fileName) {
    const int opened = g_reader.OpenMovie(fileName);
    return opened != 0 && g_reader.lastError == eofErr ? QT_READ_CUT_SHORT : opened;
}

int qt_reader_open_repaired(const char *fileName, const char *reference, int32_t rateNum, int32_t rateDen,
                            const char *soundFormat) {
    const bool fromItself = reference && strcmp(reference, "none") == 0;
    return g_reader.OpenRepairedMovie(fileName, fromItself ? nullptr : reference, rateNum, rateDen, soundFormat);
}

int qt_reader_close() { return g_reader.CloseMovie(); }

int qt_reader_get_info(QTMovieInfo *movie, QTTrackInfo *video, QTTrackInfo *audio) {
    memset(&g_videoTrack, 0, sizeof g_videoTrack);
    memset(&g_audioTrack, 0, sizeof g_audioTrack);
    g_tracks.clear();
    g_coverArt.clear();
    int result = g_reader.GetMovieInfo(&g_movieInfo);
    if (result != 0) return result;
    if (movie) *movie = g_movieInfo;
    try {
        g_tracks.reserve(size_t(std::max(g_movieInfo.trackCount, 0)));
    } catch (const std::bad_alloc &) {
        return -1;
    }
    for (int32_t index = 1; index <= g_movieInfo.trackCount; ++index) {
        QTTrackInfo track;
        result = g_reader.GetTrackInfo(&track, index);
        if (result != 0) return result;
        g_tracks.push_back(track);  // room reserved above
        if (!track.chosen) continue;
        if (track.kind == QT_KIND_VIDEO) {
            g_videoTrack = track;
            if (video) *video = track;
        } else if (track.kind == QT_KIND_AUDIO) {
            g_audioTrack = track;
            if (audio) *audio = track;
        }
    }
    const int32_t pictures = g_reader.CountCoverArt();
    try {
        for (int32_t index = 1; index <= pictures; ++index) {
            QTTrackInfo picture;
            if (g_reader.GetCoverArtInfo(&picture, index) == 0) g_coverArt.push_back(picture);
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // Sound the reader left out (no decoder, no samples) is not read: the
    // rest of the movie reads without it.
    if (g_audioTrack.kind != QT_KIND_AUDIO) {
        g_movieInfo.hasAudio = 0;
        if (movie) movie->hasAudio = 0;
    }
    return 0;
}

int32_t qt_reader_track_count() { return int32_t(g_tracks.size()); }

const QTTrackInfo *qt_reader_track(int32_t index) {
    return index >= 1 && size_t(index) <= g_tracks.size() ? &g_tracks[size_t(index) - 1] : nullptr;
}

int32_t qt_reader_cover_art_count() { return int32_t(g_coverArt.size()); }

const QTTrackInfo *qt_reader_cover_art(int32_t index) {
    return index >= 1 && size_t(index) <= g_coverArt.size() ? &g_coverArt[size_t(index) - 1] : nullptr;
}

int qt_reader_choose(int32_t videoIndex, int32_t soundIndex) {
    const QTTrackInfo *video = qt_reader_track(videoIndex);
    const QTTrackInfo *sound = qt_reader_track(soundIndex);
    if ((videoIndex != 0 && !video) || (soundIndex != 0 && !sound)) return -1;
    if (g_reader.ChooseTracks(videoIndex, soundIndex) != 0) return -1;
    for (QTTrackInfo &track : g_tracks)
        track.chosen = track.trackIndex == videoIndex || track.trackIndex == soundIndex;
    memset(&g_videoTrack, 0, sizeof g_videoTrack);
    memset(&g_audioTrack, 0, sizeof g_audioTrack);
    if (video) {
        g_videoTrack = *video;
        // The movie's box is the chosen track's now.
        g_movieInfo.width = video->width;
        g_movieInfo.height = video->height;
    }
    if (sound) g_audioTrack = *sound;
    g_movieInfo.hasAudio = sound ? 1 : 0;
    return 0;
}

int qt_reader_start() {
    g_audioEnded = 0;
    g_videoEnded = 0;
    g_frameIndex = 0;
    g_audioClock = 0;
    g_videoClock = 0;
    g_audioFailures = 0;
    g_readFailure = 0;
    g_videoCut = g_audioCut = 0;
    g_nextFrameTimeKnown = false;
    if (MovieHasVideo()) {
        const int result = g_reader.BeginVideo(&g_movieInfo);
        if (result != 0) return result;
    } else {
        g_videoClock = QT_END_TIME;
        g_videoEnded = 1;
    }
    if (MovieHasAudio()) {
        const int result = g_reader.BeginAudio();
        // Nothing begun is left behind when the start fails.
        if (result != 0 && MovieHasVideo()) g_reader.EndVideo();
        // The first block starts where the sound starts in the movie.
        g_audioClock = ToMicroseconds(g_audioTrack.startTime, g_audioTrack.mediaTimeScale);
        return result;
    }
    g_audioClock = QT_END_TIME;
    g_audioEnded = 1;
    return 0;
}

int qt_reader_stop() {
    if (MovieHasVideo()) {
        const int result = g_reader.EndVideo();
        if (result != 0) return result;
    }
    if (MovieHasAudio()) return g_reader.EndAudio();
    return 0;
}

int qt_reader_next_sample(uint8_t **buffer, uint32_t *byteCount, int32_t *trackIndex,
                          uint64_t *startTime, uint64_t *endTime) {
    if (g_videoClock <= g_audioClock) {
        if (!g_videoEnded && MovieHasVideo())
            NextVideoFrame(*buffer, byteCount, trackIndex, startTime, endTime);
    } else if (!g_audioEnded) {
        NextAudioBlock(*buffer, byteCount, trackIndex, startTime, endTime);
    }
    if (g_readFailure != 0) {
        *trackIndex = 0;
        return g_readFailure;
    }
    if (!g_videoEnded || !g_audioEnded) return 0;
    return g_videoCut || g_audioCut ? QT_READ_CUT_SHORT : 1;
}

int qt_reader_next_frame_time(uint64_t *time) {
    if (!g_nextFrameTimeKnown || !time) return -1;
    *time = g_nextFrameTime;
    return 0;
}

int64_t qt_reader_pictures_lost() { return MovieHasVideo() ? g_reader.undrawnFrames : 0; }

int qt_reader_seek(uint64_t time) {
    if (time >= MovieDurationMicroseconds()) return -1;
    uint64_t soundFrom = time;
    if (MovieHasVideo()) {
        const int32_t scale = g_videoTrack.mediaTimeScale;
        int32_t index = 0;
        int64_t start = 0;
        if (g_reader.SeekVideo(MicrosecondsToMedia(time, scale), &index, &start) != 0) return -1;
        g_frameIndex = index;
        g_nextFrameTimeKnown = false;
        g_videoEnded = 0;
        g_videoCut = 0;
        g_videoClock = ToMicroseconds(start, scale);
        soundFrom = g_videoClock;
    }
    if (MovieHasAudio()) {
        int64_t position = 0;
        const int result = g_reader.SeekAudio(
            MicrosecondsToMedia(soundFrom, g_audioTrack.mediaTimeScale), &position);
        g_audioFailures = 0;
        if (result == 0) {
            g_audioEnded = 0;
            g_audioCut = 0;
            g_audioClock = std::min<uint64_t>(g_reader.SoundEndMicroseconds(), QT_END_TIME - 1);
        } else {
            // Sound shorter than the place asked for has nothing more to
            // give; nor has sound whose converter cannot start again.
            g_audioEnded = 1;
            g_audioClock = QT_END_TIME;
            if (result < 0) return -1;
        }
    }
    return 0;
}

uint32_t qt_reader_max_sample_size() {
    uint64_t largest = 0;
    if (MovieHasVideo() && g_movieInfo.width > 0 && g_movieInfo.height > 0) {
        largest = uint64_t(I420PictureOf(g_movieInfo.width, g_movieInfo.height).total());
    }
    if (MovieHasAudio() && largest < kQTMaxAudioBlockBytes) largest = kQTMaxAudioBlockBytes;
    return largest > UINT32_MAX ? UINT32_MAX : uint32_t(largest);
}
