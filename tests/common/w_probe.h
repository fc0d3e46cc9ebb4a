// What ffprobe and ffmpeg report about a written movie: stream fields,
// packets and decoded data, read with the system commands.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wtest {

// The fields ffprobe shows for the first stream matching `selector`
// ("v:0", "a:0"); empty when there is none.
std::map<std::string, std::string> ProbeStream(const std::string &path,
                                               const std::string &selector);

// How many streams the movie has.
int StreamCount(const std::string &path);

struct ProbedPacket {
    int64_t pts = 0;
    int64_t duration = 0;
    bool key = false;
};
std::vector<ProbedPacket> ProbePackets(const std::string &path, const std::string &selector);

// The stream decoded by ffmpeg into raw data (`format`, e.g. "s16le" for
// sound or "rawvideo -pix_fmt yuv420p" for pictures). Empty on failure.
std::vector<uint8_t> Decode(const std::string &path, const std::string &selector,
                            const std::string &format);

}  // namespace wtest
