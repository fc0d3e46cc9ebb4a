// What the system ffmpeg and ffprobe report for a file: the references the
// reading tests compare against.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace m5ref {

// Standard output of `ffmpeg -i IN <outputArgs> -` (decoded data).
std::vector<uint8_t> FfmpegOutput(const std::string &in, const std::string &outputArgs);

// Display times of the first video stream's frames, in microseconds,
// rounded to the nearest, in display order.
std::vector<int64_t> VideoFrameTimes(const std::string &path);

// The key=value lines ffprobe shows for one stream ("v:0", "a:0") or for
// the format ("format"), tags included as "TAG:key".
std::map<std::string, std::string> Probe(const std::string &path, const std::string &what);

}  // namespace m5ref
