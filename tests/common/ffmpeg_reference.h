// What the system ffmpeg and ffprobe make of a file: decoded data, stream
// fields, packets and frame times, the references the tests compare against.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ffref {

// Standard output of `ffmpeg -i IN <outputArgs> -` (decoded data), whatever
// the exit status, which goes to `status` when given.
std::vector<uint8_t> FfmpegOutput(const std::string &in, const std::string &outputArgs,
                                  int *status = nullptr);

// The same output as text.
std::string FfmpegBytes(const std::string &path, const std::string &args);

// The stream `selector` ("v:0", "a:0") decoded into raw data (`format`, e.g.
// "s16le" for sound or "rawvideo -pix_fmt yuv420p" for pictures). Empty when
// ffmpeg fails.
std::vector<uint8_t> Decode(const std::string &path, const std::string &selector,
                            const std::string &format);

// The picture checksums of `ffmpeg -i PATH ARGS -f framemd5`, without times.
std::vector<std::string> FrameChecksums(const std::string &path, const std::string &args = "");

// Display times of the first video stream's frames, in microseconds,
// rounded to the nearest, in display order.
std::vector<int64_t> VideoFrameTimes(const std::string &path);

// The key=value lines ffprobe shows for one stream ("v:0", "a:0") or for
// the format ("format"), tags included as "TAG:key"; empty when there is
// none. A key shown twice keeps its first value.
std::map<std::string, std::string> Probe(const std::string &path, const std::string &what);

// `ffprobe -show_entries ENTRIES -of csv=p=0 PATH`, trimmed.
std::string Ffprobe(const std::string &path, const std::string &entries);

// How many streams the file has.
int StreamCount(const std::string &path);

struct ProbedPacket {
    int64_t pts = 0;
    int64_t duration = 0;
    bool key = false;
};
std::vector<ProbedPacket> ProbePackets(const std::string &path, const std::string &selector);

}  // namespace ffref
