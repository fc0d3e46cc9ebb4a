// The reader's descriptions of a movie and of its tracks. Plain records with
// no QuickTime types, so that the demuxer (which sees the host's records)
// can include them too.
#pragma once

#include <stdint.h>

enum : int32_t {
    QT_KIND_VIDEO = 0x1001,
    QT_KIND_AUDIO = 0x1002,
};

// Movie-wide facts.
struct QTMovieInfo {
    int32_t width;       // movie box, pixels
    int32_t height;
    int32_t duration;    // in the movie's own time units
    uint8_t hasAudio;    // an enabled track with the audio characteristic
    int32_t trackCount;
};

// One track's description; fields a kind of track does not fill read 0.
struct QTTrackInfo {
    int32_t trackIndex;      // 1-based position in the movie
    int32_t kind;            // QT_KIND_VIDEO, QT_KIND_AUDIO or 0
    char codecName[40];      // display name of the compression, terminated
    int32_t mediaDuration;   // media time units
    int32_t mediaTimeScale;  // media units per second
    int32_t frameCount;      // video
    int32_t channels;        // sound
    int32_t sampleRate;      // sound, whole Hz
    uint32_t formatCode;     // the sample description's four-character code
    int32_t startTime;       // video: where the first frame shows, media units
    int32_t frameDuration;   // video: of every frame, media units; 0 when they differ
};

// Largest sound block one read delivers: a 16384-byte converter buffer,
// doubled when 8-bit sound is widened to 16 bits.
constexpr uint32_t kQTAudioOutputBufferBytes = 16384;
constexpr uint32_t kQTMaxAudioBlockBytes = 2 * kQTAudioOutputBufferBytes;
