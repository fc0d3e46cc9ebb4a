// Drives the QuickTime services' writing side the way the module's writer
// does: CreateMovieFile, a sound track through a sound converter, a video
// track through the Standard Compression component, AddMovieResource.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wtest {

// Holds QuickTime started for its lifetime.
class QuickTimeStarted {
public:
    QuickTimeStarted();
    ~QuickTimeStarted();
};

// A path for a written movie in the build tree (any old file is removed).
std::string OutputPath(const std::string &name);

struct NewMovie {
    Movie movie = nullptr;
    int16_t refNum = 0;
};

// CreateMovieFile with the writer's flags.
OSErr CreateMovie(const std::string &path, NewMovie &out);
// AddMovieResource, CloseMovieFile, DisposeMovie; the first failure.
OSErr FinishMovie(NewMovie &movie);

// A version 1 sound description of mono 16-bit big-endian PCM at `rate` Hz,
// for tests that add raw samples themselves; the caller disposes of it.
Handle NewMonoPcmDescription(uint32_t rate);

class SoundTrack {
public:
    // Opens the track and its converter and settles the block size from
    // `bytesWanted` as the module's writer does (1x, 2x, 4x, 20480).
    OSErr Begin(Movie movie, OSType format, int16_t channels, int32_t rate,
                uint32_t bytesWanted);
    // One block of interleaved native-order PCM, `frames` frames.
    OSErr Write(const int16_t *pcm, uint32_t frames);
    // Flushes the converter, ends the edits and inserts the media.
    OSErr End();
    ~SoundTrack();

    uint32_t framesPerBlock = 0;
    uint32_t acceptedBytes = 0;
    Media media = nullptr;

private:
    OSErr Add(uint32_t frames, uint32_t bytes);

    Track track_ = nullptr;
    SoundConverter converter_ = nullptr;
    CompressionInfo info_{};
    std::vector<char> output_;
    Handle sample_ = nullptr;
    SoundDescriptionV1Handle desc_ = nullptr;
    int16_t channels_ = 0;
};

class VideoTrack {
public:
    // A key-frame rate of 0 leaves the compressor's own.
    OSErr Begin(Movie movie, OSType codecType, int width, int height, TimeScale scale,
                TimeValue frameDuration, int32_t keyFrameRate = 0);
    // One '2vuy' picture, 2 x width bytes a row.
    OSErr Write(const uint8_t *picture);
    OSErr End();
    ~VideoTrack();

    Track track() const { return track_; }

    Media media = nullptr;
    ComponentInstance compressor = nullptr;
    ImageDescriptionHandle description = nullptr;
    std::vector<bool> syncs;  // as the compressor marked each frame
    // Samples through AddMediaSample2 (their decode times kept here) and the
    // media into its track in 32-bit pieces, as the module's writer does;
    // otherwise through AddMediaSample and one InsertMediaIntoTrack.
    bool sixtyFourBit = false;
    std::vector<TimeValue64> decodeTimes;

private:
    Track track_ = nullptr;
    std::vector<uint8_t> pixels_;
    GWorldPtr world_ = nullptr;
    PixMapHandle pixMap_ = nullptr;
    TimeValue frameDuration_ = 0;
};

// '2vuy' pictures from planar 4:2:0 ones, chroma repeated on both rows of a
// pair, as the module hands them over.
std::vector<uint8_t> I420To2vuy(const uint8_t *i420, int width, int height);

// Mean squared error between two byte arrays as PSNR in dB (99 when equal).
double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

}  // namespace wtest
