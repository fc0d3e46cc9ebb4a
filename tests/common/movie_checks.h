// Helpers for the writing tests: scratch folders, synthetic pictures and
// sound, and what ffprobe / ffmpeg report about a written movie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movies {

bool FileExists(const std::string &path);

// An I420 picture (the raw packet layout: Y, then U and V of
// (w*h)/4 bytes each) whose samples vary with position and `seed`.
std::vector<uint8_t> MakeI420(int width, int height, int seed);
// Interleaved 16-bit PCM, native byte order, a different tone per channel.
std::vector<int16_t> MakePcm(int frames, int channels, int sampleRate, int startFrame = 0);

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
// The first stream of the kind, or null.
const StreamProbe *FindStream(const std::vector<StreamProbe> &streams, const std::string &type);

// Pictures of the first video stream decoded by ffmpeg, as I420.
std::vector<uint8_t> DecodeVideo(const std::string &path, const std::string &extraInput = "");
// Sound of the first audio stream decoded by ffmpeg, as 16-bit little-endian PCM.
std::vector<uint8_t> DecodeAudio(const std::string &path);
// Average PSNR (dB, "inf" as compare::kIdenticalDb) of `distorted` against `reference`, by ffmpeg.
double Psnr(const std::string &distorted, const std::string &reference);

// Writes bytes to a file.
void WriteBytes(const std::string &path, const void *data, size_t size);

}  // namespace movies


namespace movies {
// Size of a file in bytes, -1 when it does not exist.
int64_t FileSize(const std::string &path);
}  // namespace movies
