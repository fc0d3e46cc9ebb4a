// The movie writer: creates one QuickTime movie file at a time, compresses the
// host's I420 pictures through a Standard Compression sequence and its 16-bit
// PCM through a sound converter, and completes the file.
//
// One instance (g_writer, in the writer bridge) serves one movie after
// another. Operations return 0 on success and -1 after printing one line.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>

// A new length-prefixed copy (at most 255 characters, no terminating NUL) of
// `string` on the ordinary heap, owned by the caller (free); null when no
// memory is left.
unsigned char *CStringToStr255(const char *string);

class CQTWriter {
public:
    CQTWriter() = default;
    // Releases nothing: a movie still open when the module goes away is not
    // finished.
    ~CQTWriter() = default;
    CQTWriter(const CQTWriter &) = delete;
    CQTWriter &operator=(const CQTWriter &) = delete;

    // Movie file (movie_file.cpp).
    int CreateMovie(const char *fileName);
    int FinishMovie();
    // Before CreateMovie: the movie resource goes before the media data (the
    // movie is written into a file beside the one named and flattened into
    // it at the finish), so that readers can start before the whole file is
    // there. Kept for every movie until set again.
    void SetMovieResourceFirst(bool first) { movieResourceFirst = first; }

    // A text tag of the movie (a user-data text type such as
    // kUserDataTextFullName, UTF-8), after CreateMovie (user_data_tags.cpp).
    int AddTextTag(OSType type, const char *text);

    // Parameters, stored for the begin operations (parameters.cpp).
    int SetFrameSize(int32_t frameWidth, int32_t frameHeight, Rect rect);
    int SetVideoTiming(int32_t duration, int32_t scale);
    int SetVideoFormats(OSType sourceFormat, OSType compression);
    int SetAudioInput(int16_t channels, int32_t sampleRate, int16_t sampleSize);
    int SetAudioOutput(int16_t channels, int32_t sampleRate, int16_t sampleSize);
    void SetAudioFormats(OSType inputFormat, OSType outputFormat);
    // Compression asked for instead of the compressor's defaults; cleared
    // back to the defaults by ClearVideoCoding.
    void SetVideoQuality(CodecQ quality);
    void SetKeyFrameRate(int32_t framesBetweenKeyFrames);
    void ClearVideoCoding();
    // The bit rate asked of the sound compressor (bits per second), handed
    // to it when the sound track begins; 0 keeps its default.
    void SetAudioBitRate(uint32_t bitsPerSecond);
    // The shape of the pixels (hSpacing:vSpacing), stored with the pictures'
    // description; 0:0 stores none.
    void SetPixelAspect(uint32_t hSpacing, uint32_t vSpacing);
    // The pictures' colour primaries, transfer function and matrix (ISO/IEC
    // 23001-8 codes, 2 not known), stored with their description as a 'colr'
    // extension when known (color_description.cpp).
    void SetColors(int32_t primaries, int32_t transfer, int32_t matrix);
    void ClearColors() { SetColors(kColorNotKnown, kColorNotKnown, kColorNotKnown); }
    static constexpr int32_t kColorNotKnown = 2;
    // The spatial quality a quantiser (1 finest) stands for: 1 max, 2 high,
    // 3 normal, 14 low, 24 and coarser min, the others evenly between
    // normal and min, as the Standard Compression component counts them.
    static CodecQ SpatialQualityForQuantiser(int32_t quantiser);
    static constexpr int32_t kLowQualityQuantiser = 14;
    static constexpr int32_t kMinQualityQuantiser = 24;

    // Host codec id to QuickTime format code, 0 when the id has none
    // (codec_tables.cpp).
    static OSType VideoFormatForCodec(int32_t codecId);
    static OSType AudioFormatForCodec(int32_t codecId);

    // Video path (video_sequence.cpp). `byteCount` holds, on entry, the bytes
    // available at `picture`; on a stored frame, its compressed size.
    int BeginVideoSequence();
    int CompressVideoFrame(const uint8_t *picture, int32_t *byteCount);
    int EndVideoSequence();

    // Sound path (audio_track.cpp). `byteCount` holds, on entry, the bytes
    // available at `samples`; when a sample was added, its compressed size.
    int BeginAudioTrack(uint32_t *framesOut, int32_t *acceptedBytesOut, int32_t bytesWanted);
    int WriteAudioBlock(const uint8_t *samples, uint32_t frames, int32_t *byteCount);
    int EndAudioTrack();

    // Members in the order the writer has always kept them; every one starts
    // zero or empty except movieResId.
    int64_t bytesWritten = 0;  // 64-bit: a movie may pass 2 GiB
    OSErr lastError = noErr;
    int16_t movieRefNum = 0;
    int16_t movieResId = movieInDataForkResID;
    unsigned char *movieName = nullptr;
    char fileName[256] = {};
    Movie movie = nullptr;
    FSSpec fileSpec = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameDuration = 0;
    OSType sourcePixelFormat = 0;
    OSType compressionType = 0;
    Rect frameRect = {};
    int32_t timeScale = 0;
    Track videoTrack = nullptr;
    Media videoMedia = nullptr;
    GWorldPtr gworld = nullptr;
    uint8_t *pictureBuffer = nullptr;
    int32_t pictureRowBytes = 0;  // of pictureBuffer: whole pixel pairs a row
    PixMapHandle pixMap = nullptr;
    ImageDescriptionHandle imageDesc = nullptr;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    Track soundTrack = nullptr;
    Media soundMedia = nullptr;
    SoundComponentData inputSound = {};
    SoundComponentData outputSound = {};
    SoundConverter converter = nullptr;
    Handle compressionParams = nullptr;
    CompressionInfo outputInfo = {};
    uint32_t framesPerBlock = 0;
    uint32_t outputBytes = 0;
    Ptr outputBuffer = nullptr;
    uint32_t outputFrames = 0;
    Handle sampleData = nullptr;
    SoundDescriptionHandle soundDesc = nullptr;
    ComponentInstance compressor = nullptr;
    SCTemporalSettings temporalSettings = {};
    SCSpatialSettings spatialSettings = {};
    // Asked for by the host; otherwise the compressor's defaults apply.
    bool qualityChosen = false;
    CodecQ chosenQuality = 0;
    int32_t chosenKeyFrameRate = 0;  // 0: the compressor's default
    uint32_t chosenBitRate = 0;      // 0: the sound compressor's default
    uint32_t pixelAspectH = 0;       // 0: not known, no 'pasp' extension
    uint32_t pixelAspectV = 0;
    int32_t colorPrimaries = kColorNotKnown;
    int32_t colorTransfer = kColorNotKnown;
    int32_t colorMatrix = kColorNotKnown;

private:
    // True from a successful CreateMovie to FinishMovie: only then does this
    // writer hold a QuickTime start-up of its own to give back. Start-up is
    // counted per process, so giving back one it does not hold would take
    // the reader's.
    bool holdsQuickTime = false;
    // The movie resource first: the file the media data go into meanwhile.
    bool movieResourceFirst = false;
    bool flattening = false;  // this movie's data is in movieDataSpec's file
    char movieDataFileName[256] = {};
    FSSpec movieDataSpec = {};
    int FlattenMovieResourceFirst();
    // True while the writer's graphics world is QuickTime's current one.
    bool gworldIsCurrent = false;
    // The cleared image description made before the sequence began, kept only
    // if the compressor did not put its own in its place.
    ImageDescriptionHandle ownImageDesc = nullptr;
    // Capacity of outputBuffer (outputBytes is overwritten by every conversion).
    uint32_t outputBufferBytes = 0;

    void ReleaseVideoState();
    int DescribePixelAspect();
    int DescribeColors();
    void ReleaseSoundState();
    int ReadCompressionInfo(const SoundComponentData &format, CompressionInfo *info);
    int ChooseBlockSize(int32_t bytesWanted, int32_t *acceptedBytesOut);
    void FillSoundDescription();
    int ConvertBlock(const uint8_t *samples, uint32_t frames, int32_t *storedBytes);
    int StoreConvertedSound(int32_t *storedBytes);
    int FailSoundBegin(const char *message);
};
