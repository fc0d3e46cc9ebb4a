// The reader's descriptions of a movie and of its tracks. Plain records with
// no QuickTime types, so that the demuxer (which sees the host's records)
// can include them too.
#pragma once

#include <stdint.h>

enum : int32_t {
    QT_KIND_VIDEO = 0x1001,
    QT_KIND_AUDIO = 0x1002,  // any track with the audio characteristic
    QT_KIND_TEXT = 0x1003,   // text, subtitles, closed captions
};

// Movie-wide facts.
struct QTMovieInfo {
    int32_t width;       // movie box, pixels
    int32_t height;
    int64_t duration;    // in the movie's own time units
    int32_t timeScale;   // movie units per second
    int64_t startTime;   // earliest start of any of its tracks, movie units
    uint8_t hasAudio;    // a sound track is chosen to be read
                         // (width and height are the chosen video track's)
    int32_t trackCount;
    uint8_t cutShort;    // the file ends before the samples it lists
    int64_t loadedTime;  // movie units: the samples shown before it are there
                         //   (the duration when the file is whole)
};

// One track's description; fields a kind of track does not fill read 0.
// Of each kind one readable track is chosen when the movie opens (the first
// enabled one, else the first): the one read unless another is chosen
// before extraction begins.
struct QTTrackInfo {
    int32_t trackIndex;      // 1-based position in the movie
    int32_t trackID;         // the movie's ID of the track (GetTrackID); 0 when the
                             //   file numbers its tracks not
    int32_t kind;            // QT_KIND_VIDEO, QT_KIND_AUDIO, QT_KIND_TEXT or 0
    char codecName[40];      // display name of the compression, terminated
    int64_t mediaDuration;   // media time units
    int32_t mediaTimeScale;  // media units per second
    int64_t startTime;       // where the track begins in the movie (video: where its
                             // first frame shows), media units
    int32_t frameCount;      // video
    int32_t channels;        // sound
    int32_t sampleRate;      // sound, whole Hz, the rate it is delivered at
    uint32_t formatCode;     // the sample description's four-character code
    int32_t frameDuration;   // video: of every frame, media units; 0 when they differ
    uint8_t chosen;          // the track of its kind that is read
    int32_t frameRateNum;    // video: the rate its frames are shown at, or the
    int32_t frameRateDen;    //   lowest standard rate that holds their times
    int32_t sampleBits;      // sound: bits per sample as the description stores them
    uint8_t littleEndian;    // sound: the description marks its samples little-endian
    int64_t shownDuration;   // from the track's start to its end in the movie, media units
    int32_t sampleCount;     // samples the media holds (video: frames stored)
    uint8_t evenFrames;      // video: every frame but perhaps the last lasts the same
    uint32_t pixelAspectH;   // video: pixel width for every pixelAspectV of height;
    uint32_t pixelAspectV;   //   both 0 when not known
    uint16_t colorPrimaries; // video: its 'colr' description's codes (ISO/IEC 23001-8),
    uint16_t colorTransfer;  //   each 2 when not known
    uint16_t colorMatrix;
    uint64_t speakerMask;    // sound: the speakers its channels feed, one bit each in
                             //   their order (WAVE's channel mask); 0 when not known
    uint8_t objectType;      // sound: of MPEG-4 sound, the object type of its coding
                             //   (0x40 AAC, 0x6B MPEG-1 audio, ...); 0 when none
    uint8_t enabled;         // the movie plays the track
    // Video or sound that cannot be read: why, as a short phrase ("no
    // decoder for 'fpcm'", "no samples"); empty for a track that can.
    char notRead[48];
    int32_t width;           // video: the picture drawn while it is the track shown
    int32_t height;
    // A picture kept with the movie as a tag (cover art), described as a
    // video stream, never read: no track (trackIndex 0).
    uint8_t coverArt;
    // A text track whose samples are the movie's chapter titles: a chapter
    // reference of another track points to it.
    uint8_t chapterList;
    int32_t matrix[9];       // video: the track's matrix (GetTrackMatrix), row by row
                             //   (a b u c d v tx ty w); the pictures are drawn through it
};

// Largest sound block one read delivers: a 16384-byte converter buffer,
// doubled when 8-bit sound is widened to 16 bits.
constexpr uint32_t kQTAudioOutputBufferBytes = 16384;
constexpr uint32_t kQTMaxAudioBlockBytes = 2 * kQTAudioOutputBufferBytes;
