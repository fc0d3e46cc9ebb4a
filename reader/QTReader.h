// CQTReader: reads one movie at a time through the QuickTime services. It
// opens the file, describes its tracks, renders its video frames into I420
// pictures and decompresses its sound into 16-bit PCM.
#pragma once

#include "quicktime/QuickTime.h"
#include "reader/QTReaderRecords.h"
#include "reader/timed_sound.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Why a video or sound track cannot be read, if it cannot.
enum class TrackProblem : uint8_t {
    None,
    MediaElsewhere,  // its data reference names another file, never opened
    NoSamples,
    Encrypted,  // protected, and this machine may not play it
    NoDecoder,
    // Pictures beyond what the reader draws: its '2vuy' world's row bytes
    // hold 14 bits (8191 pixels of 2 bytes), and a movie box has 16-bit
    // edges (a picture beyond them has no box).
    TooWide,
    NoBox,
};

// Everything the sound converter's fill procedure works on.
struct AudioSourceState {
    ExtendedSoundComponentData extendedData;  // handed to the converter
    Handle sourceHandle;       // receives each fetched chunk; locked
    Media sourceMedia;
    TimeValue64 nextMediaTime; // where the next fetch starts
    TimeValue64 sourceDuration;
    uint32_t maxBufferSize;    // largest chunk one fetch may return
    bool moreSource;
    OSErr readError;           // why a fetch failed (eofErr: the file is cut short), else noErr
    bool variableSizeSource;   // compression id -2: packets differ in size
    // Where the first chunks since the converter (re)started begin, so that
    // sound its decoder gave nothing for is not counted.
    static constexpr int kTimedChunks = 8;
    TimeValue64 chunkStarts[kTimedChunks];
    int32_t chunksFetched;
    // Sound timed by its packets keeps every chunk's start there; null
    // otherwise.
    TimedSound *timed = nullptr;
};

// Keeps where a source buffer just fetched starts (media time).
void NoteTimedBuffer(TimedSound &timed, int64_t mediaTime);

class CQTReader {
public:
    CQTReader();
    virtual ~CQTReader();

    CQTReader(const CQTReader &) = delete;
    CQTReader &operator=(const CQTReader &) = delete;

    // Movie opening and inventory.
    int OpenMovie(const char *path);
    // Opens a recording that lost its index through the movie importer that
    // repairs it, after the movie `reference` (recorded with the same
    // settings), or with a null `reference` after what the recording says
    // of itself, its pictures at `rateNum`/`rateDen` a second when both are
    // above 0 and its uncompressed sound of the layout `soundFormat` when
    // it is not null or empty. The repaired movie is then read as
    // OpenMovie's.
    int OpenRepairedMovie(const char *path, const char *reference, int32_t rateNum, int32_t rateDen,
                          const char *soundFormat = nullptr);
    int CloseMovie();
    int GetMovieInfo(QTMovieInfo *out);
    int GetTrackInfo(QTTrackInfo *out, int32_t index);
    // Chooses the tracks extraction reads: 1-based indexes of a readable
    // video track and a readable sound track, 0 for none of a kind. Called
    // before BeginVideo and BeginAudio; OpenMovie chooses the first enabled
    // readable track of each kind, else the first readable one. 0, or -1
    // (nothing changed) when an index names no readable track of its kind.
    int ChooseTracks(int32_t videoIndex, int32_t soundIndex);
    // The pictures the movie keeps as tags (cover art): how many, and the
    // description of picture `index` (1-based): kind QT_KIND_VIDEO,
    // `coverArt` set, the image's codec name. 0, or -1 for no such picture.
    int32_t CountCoverArt();
    int GetCoverArtInfo(QTTrackInfo *out, int32_t index);

    // Video: frames in display order, times in the video media's units; a
    // frame lasts what the file gives its own sample, else until the next.
    // `untilNext`, when asked for, is the time until the track shows its
    // next frame (the frame's own length for the last one).
    int BeginVideo(const QTMovieInfo *info);
    int ReadVideoFrame(int32_t index, uint8_t *out, int32_t *size, int64_t *start,
                       int64_t *duration, int64_t *untilNext = nullptr);
    int EndVideo();
    // Moves the video to the key frame shown at or before `mediaTime` (video
    // media units; the first frame when none is): the next ReadVideoFrame
    // delivers it. Gives that frame's index and start. 0, or -1 when the
    // video has not begun or has no frame there.
    int SeekVideo(int64_t mediaTime, int32_t *frameIndex, int64_t *frameStart);

    // Sound: blocks of interleaved 16-bit PCM; `position` is the movie time
    // where the sound delivered so far ends, in the sound media's units (the
    // first block starts where the track starts in the movie).
    int BeginAudio();
    int ReadAudio(uint8_t *dst, uint32_t *bytes, int64_t *position);
    int EndAudio();
    // Restarts the sound at `mediaTime` (sound media units): the converter
    // begins again from the media sample holding that time, and *position
    // is where the next block starts. 0; 1 when the sound ends before that
    // time; -1 on failure.
    int SeekAudio(int64_t mediaTime, int64_t *position);
    // Where the sound delivered so far ends, in microseconds of the movie,
    // counted from the frames themselves: a coarse media clock (Matroska's
    // millisecond) would otherwise round every block's edges.
    uint64_t SoundEndMicroseconds() const;
    // Where the block ReadAudio gave last begins, the same way: after a
    // restart, the first sound may begin after the place the seek named.
    uint64_t SoundBlockStartMicroseconds() const;
    // Whether each block is timed by its packet's own time, which may lie a
    // few frames before where the block before ended (see PacketSoundClock).
    bool SoundTimedByPackets() const { return timed.on; }

    // The last QuickTime result recorded; some operations refuse to work
    // while it holds an error.
    OSErr lastError;
    // Why the last frame could not be read from the file (eofErr: the file
    // is cut short there; ioErr), else noErr. Kept apart from lastError, so
    // that the sound before the cut is still read.
    OSErr videoReadError;
    // Frames of the video track that did not draw while the track still
    // plays (a damaged sample, one that holds less than a picture): each is
    // a picture lost, since the last BeginVideo.
    int64_t undrawnFrames;

private:
    bool OpenMovieFileFromPath(const char *path);
    void ClassifyTracks();
    void ChooseDefaultTracks();
    bool Readable(int32_t index, int32_t kind) const;
    void ShowOnlyVideoTrack(int32_t index);
    Rect BoxWhenShown(int32_t index);
    Track ChosenTrack(int32_t index) const;
    bool StartMovieServices();
    void ReleaseFailedOpen(bool fileOpened);
    int ListTracks();
    void FreeTables();

    FSSpec movieFileSpec;
    GrafPtr savedMoviePort;
    int16_t movieFileRef;       // -1 while no file is open
    char fileNameBuffer[256];   // the path as a length-prefixed string
    int16_t resourceId;
    Movie movie;
    Track *trackTable;          // entry i - 1 holds track i
    Media *mediaTable;
    int32_t *kindTable;         // QT_KIND_* of each track, 0 for others
    TrackProblem *problemTable; // why a video or sound track cannot be read
    uint8_t *enabledTable;      // whether the file enables the track
    int32_t tableSize;
    int32_t chosenVideoIndex;   // 1-based; 0 when the movie has no video
    int32_t chosenSoundIndex;   // 1-based; 0 when the movie has no sound
    int32_t perFrameDuration;   // average video frame, video media units
    TimeScale videoMediaTimeScale;  // of the last described video track

    // Video extraction.
    Track videoTrack;
    TimeValue currentTime;      // movie time of the frame found last
    TimeValue savedMovieTime;
    int32_t videoFrameCount;
    Rect movieBox;
    GWorldPtr graphicsWorld;
    PixMapHandle pixelMap;
    CGrafPtr savedPort;
    GDHandle savedDevice;
    int16_t searchFlags;
    bool searchFromEdge;        // the next frame search may find currentTime itself
    uint8_t *pixelBuffer;
    int32_t videoWidth;
    int32_t videoHeight;
    bool videoBegun;
    bool worldInstalled;        // the movie draws into our world

    // Audio extraction.
    void StartAtFirstSound();
    // Sound timed by its packets (timed_audio.cpp): whether it is, decided
    // as the sound begins; reading it; a piece's start on the media's time
    // line.
    bool BeginTimedSound();
    int FillTimedSound();
    int ReadTimedAudio(uint8_t *dst, uint32_t *bytes, int64_t *position);
    int64_t TimedPieceStart(const qtreader::SourcePiece &piece);
    uint64_t MicrosecondsOfFrames(uint64_t frames) const;
    SoundComponentData inputFormat;
    SoundComponentData outputFormat;
    CmpSoundHeader sourceFormat;
    Ptr decompressionParams;
    SoundConverter converter;
    AudioSourceState sourceState;
    Ptr outputBuffers[2];
    uint32_t outputBufferSize;
    uint32_t framesWritten;
    Ptr currentBuffer;
    uint32_t bytesWritten;
    uint32_t outputFlags;
    int32_t alternation;
    TimeScale soundMediaTimeScale;
    uint32_t deliveredRate;     // Hz of the PCM handed out
    int64_t soundStartTime;     // movie time where the sound begins, its media's units
    uint64_t framesDelivered;   // sound frames handed to the caller so far
    uint64_t blockStartFrames;  // where the last block handed out begins, in frames
    bool restarted;             // a seek restarted the converter; no sound came yet
    // Packets a restart begins before the one holding its time, as the
    // converter tells it; -1 when the converter tells nothing of restarts.
    int32_t restartPreroll = -1;
    uint32_t outputFrameBytes;  // channels x bytes per converter sample
    TimedSound timed;
};

TrackProblem FindTrackProblem(Track track, Media media, int32_t kind);
// Whether a video or sound track (kind QT_KIND_VIDEO or QT_KIND_AUDIO) has a
// decompressor that takes it, asked before it plays; and whether the
// services answer that through GetTrackStatus (see decoder_check.cpp).
bool TrackHasDecompressor(Track track, Media media, int32_t kind);
bool TrackStatusSaysBeforePlaying();
// The widest picture the reader draws, in pixels.
constexpr int32_t kWidestDrawnPicture = 0x3FFF / 2;
// The problem as a short phrase for the track's description ("no samples",
// "no decoder for 'fpcm'"); empty for none.
void DescribeTrackProblem(TrackProblem problem, Media media, char *out, size_t size);
// The one line on standard error that names track `index` (of kind
// QT_KIND_VIDEO or QT_KIND_AUDIO), its format and why it is left out;
// nothing for no problem.
void WarnTrackLeftOut(int32_t index, int32_t kind, Media media, TrackProblem problem);

// The format code of a media's first sample description; 0 when there is
// none.
OSType MediaFormatCode(Media media);
// A format code as the four characters it spells, terminated; '?' for bytes
// that are no printable characters.
void FormatCodeText(OSType format, char text[5]);

// The frames of a track as the movie shows them, found by stepping through
// its samples: how many, where the first starts, their shortest and longest
// durations (movie time units), those of all frames but the last, and the
// start times of the first `keepStarts` frames.
struct TrackFrameSteps {
    int32_t count = 0;
    TimeValue first = 0;
    TimeValue shortest = 0;
    TimeValue longest = 0;
    TimeValue shortestBeforeLast = 0;
    TimeValue longestBeforeLast = 0;
    std::vector<TimeValue> starts;
};
TrackFrameSteps StepTrackFrames(Track track, size_t keepStarts = 0);

// The sample rate sound of this description and media is delivered at: its
// described rate, or the media's time scale when that is beyond what a
// 16.16 rate holds (the description then states a fraction of it).
uint32_t DeliveredSampleRate(UnsignedFixed describedRate, TimeScale mediaScale);

// What a sound converter decompresses sound of `source`'s description from
// and to: the same channels and rate, 16-bit PCM (8-bit stays 8-bit).
void SoundConversionFormats(const CmpSoundHeader &source, SoundComponentData *input,
                            SoundComponentData *output);
// Opens a converter from `input` to `output` for sound delivered at *rate
// Hz; a rate a converter cannot keep becomes the rate the description states
// (output and *rate say so). A QuickTime result code.
OSErr OpenSoundConverter(const SoundComponentData &input, SoundComponentData *output,
                         uint32_t *rate, SoundConverter *converter);
// The rate sound of this description and media is delivered at once it is
// decompressed: DeliveredSampleRate, unless a converter cannot keep it.
uint32_t ConvertedSampleRate(const CmpSoundHeader &format, TimeScale mediaScale);

// Number of frames of a track, found by stepping through its samples.
int32_t CountTrackFrames(Track track);

// Reads five fields of a sound media's first description into `format`, and a
// copy of its 'wave' extension into `*parameters` (null when it has none; the
// caller frees it with DisposePtr). `littleEndian`, when given, tells whether
// an 'enda' extension marks the samples little-endian, and `speakerMask`
// which speakers the channels feed (SpeakerMaskOf), and `objectType` the
// coding of MPEG-4 sound (Mpeg4ObjectTypeOf). Returns a QuickTime result code.
OSErr ReadSoundDescription(Media media, Ptr *parameters, CmpSoundHeader *format,
                           bool *littleEndian = nullptr, uint64_t *speakerMask = nullptr,
                           uint8_t *objectType = nullptr);

// The MPEG-4 object type of 'mp4a' sound (0x40 AAC, 0x6B MPEG-1 audio,
// 0xA9 DTS, ...) from its 'esds'; 0 for other sound or none given.
uint8_t Mpeg4ObjectTypeOf(SoundDescriptionHandle sound);

// The speakers of a sound description's channels, one bit each in the order
// the samples interleave them (WAVE's channel mask bits); 0 when its layout
// is not known or not of that order.
uint64_t SpeakerMaskOf(SoundDescriptionHandle sound);

// Display name of a sound format, terminated, in all 40 bytes of `out`; for
// MPEG-4 sound of a known object type, the name of that coding.
void GetAudioFormatName(char out[40], OSType format, uint8_t objectType = 0);

// A malloc'd, terminated copy of a length-prefixed string.
char *Str255ToCString(const unsigned char *pascalString);

// The converter's fill procedure; `state` is an AudioSourceState.
Boolean FillSourceData(SoundComponentDataPtr *data, void *state);

// Widens `count` bytes of offset-binary 8-bit sound to 16-bit samples in dst
// and sets *bytes to 2 x count.
void ConvertPCM8To16(const uint8_t *src, uint32_t count, uint8_t *dst, uint32_t *bytes);
