// What the other readers users have make of a movie: GStreamer (qtdemux and
// decodebin, through gst-launch-1.0), mediainfo and exiftool, each as its
// command line gives it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace readers {

// One stream decoded by GStreamer: `kind` "video" (as I420) or "audio" (as
// interleaved 16-bit PCM).
struct GstDecoded {
    bool ok = false;      // the pipeline ran to its end
    int64_t bytes = 0;    // decoded bytes
    std::string error;    // the pipeline's first ERROR line when it failed
    std::map<std::string, std::string> tags;  // title, artist, comment, ... as found
};
GstDecoded GstreamerDecode(const std::string &path, const std::string &kind);

// mediainfo --Output=JSON: the general track's duration and tags, the first
// video track's frame count and the first audio track's sample count (-1
// when a value is not given).
struct MediaInfo {
    bool ok = false;
    double duration = -1;       // seconds
    int64_t frames = -1;
    int64_t samples = -1;
    std::string videoCodecId, audioCodecId;
    std::map<std::string, std::string> tags;  // Title, Performer, Comment
};
MediaInfo ReadMediaInfo(const std::string &path);

// exiftool -json -n: the movie's duration and tags, and the compressor and
// sound format it names.
struct ExifInfo {
    bool ok = false;
    double duration = -1;  // seconds
    std::string compressor, audioFormat;
    std::map<std::string, std::string> tags;  // Title, Artist, Comment
};
ExifInfo ReadExiftool(const std::string &path);

}  // namespace readers
