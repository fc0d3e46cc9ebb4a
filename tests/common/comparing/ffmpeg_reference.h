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

struct StreamProbe {
    std::string codecType;   // "video", "audio"
    std::string codecName;
    std::string codecTag;    // the FourCC as ffprobe prints it
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;      // packets counted by ffprobe (-count_packets)
    std::string frameRate;   // r_frame_rate, e.g. "30000/1001"
    std::string timeBase;    // e.g. "1/600"
    int64_t durationTs = 0;  // in time_base units
    double duration = 0;     // seconds
};

// The streams ffprobe finds in `path`; empty (with a test failure) when it
// cannot read the file.
std::vector<StreamProbe> ProbeStreams(const std::string &path);
// What a file holds, in one line for a table's expected column: "no file",
// "no stream" (an empty movie), or each stream as "video WxH, N pictures
// over D of T" (D the duration in units of the time base T) or "audio C x R
// Hz, N samples", joined by "; ".
std::string StreamSummary(const std::string &path);
// The first stream of the kind, or null.
const StreamProbe *FindStream(const std::vector<StreamProbe> &streams, const std::string &type);

// Pictures of the first video stream decoded by ffmpeg, as I420.
std::vector<uint8_t> DecodeVideo(const std::string &path, const std::string &extraInput = "");
// Sound of the first audio stream decoded by ffmpeg, as 16-bit little-endian PCM.
std::vector<uint8_t> DecodeAudio(const std::string &path);
// Average PSNR (dB, "inf" as compare::kIdenticalDb) of `distorted` against `reference`, by ffmpeg.
double Psnr(const std::string &distorted, const std::string &reference);
// The same for each plane, over all pictures.
struct PlanePsnr {
    double y = 0, u = 0, v = 0;
};
PlanePsnr PsnrOfPlanes(const std::string &distorted, const std::string &reference);

}  // namespace ffref
