// Helpers for the tests of the QuickTime services' reading side: the
// fixtures they share, a movie opened through the services for the length of
// a test, and what ffprobe reports about a file.
#pragma once

#include "quicktime/QuickTime.h"

#include <string>
#include <vector>

namespace qtmlread {

// Fixtures, made with ffmpeg on first use (64x48 pictures, one second).
std::string H264AacMovie();        // H.264 with B-frames, AAC
std::string Mpeg4TwosMovie();      // MPEG-4 video, 16-bit big-endian sound
std::string MjpegSowtMovie();      // Motion JPEG, 16-bit little-endian sound
std::string Mjpeg444Movie();       // Motion JPEG, full-range 4:4:4
std::string H264VariantMovie(const std::string &pixelFormat);  // H.264 of another picture format
std::string Raw2vuyUlawMovie();    // uncompressed '2vuy', u-law sound
std::string Raw8BitSoundMovie();   // 8-bit offset binary sound only
std::string ProResMovie();         // ProRes 4:2:2 10-bit
std::string SoundOnlyMovie();
std::string VideoOnlyMovie();
std::string TimeCodeMovie();       // video and a time-code track
std::string TwoSoundTracksMovie(); // the second one is disabled
std::string DelayedVideoMovie();   // video after an empty edit of 0.2 s
std::string EditedH264Movie();     // H.264 cut with an edit list that starts between key frames
std::string TextTrackMovie();      // video and a text (subtitle) track
std::string ImaSoundMovie();       // 'ima4' sound only
std::string Mp3SoundMovie();       // MPEG layer 3 sound only
std::string AlacSoundMovie();      // Apple Lossless sound only
std::string WaveFile();            // not QuickTime: WAVE, 16-bit PCM
std::string MatroskaFile();        // not QuickTime: H.264 and AAC in Matroska
std::string WebmVorbisFile();       // not QuickTime: Vorbis in WebM

// QuickTime started and a movie made of `path` for the life of the object.
class OpenMovie {
public:
    explicit OpenMovie(const std::string &path);
    ~OpenMovie();
    OpenMovie(const OpenMovie &) = delete;
    OpenMovie &operator=(const OpenMovie &) = delete;

    Movie movie() const { return movie_; }
    OSErr error() const { return error_; }
    Track TrackOfType(OSType type) const;

private:
    int16_t refNum_ = -1;
    Movie movie_ = nullptr;
    OSErr error_ = noErr;
    bool started_ = false;
};

// ffprobe's view of one stream.
struct ProbedStream {
    std::string codecType;   // "video", "audio", "data", ...
    std::string codecName;
    int timeBaseDen = 0;
    bool isDefault = false;
    bool attachedPic = false;
};
std::vector<ProbedStream> ProbeStreams(const std::string &path);

// Display times (best-effort timestamps, in the stream's time base) of the
// frames of a stream, as ffprobe reports them.
std::vector<int64_t> ProbeFrameTimes(const std::string &path, int streamIndex);

// The decoded pictures of the first video stream as raw I420 (ffmpeg).
std::vector<uint8_t> DecodeI420(const std::string &path, int width, int height);
// The decoded sound of the first sound stream as 16-bit machine-order PCM.
std::vector<uint8_t> DecodeS16(const std::string &path);

}  // namespace qtmlread
