#include "movie_checks.h"

#include "test_support.h"
#include "signal_compare.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace movies {

using testsupport::Run;
using testsupport::ShellQuote;

bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> MakeI420(int width, int height, int seed) {
    const size_t luma = size_t(width) * height;
    std::vector<uint8_t> picture(luma * 3 / 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[size_t(y) * width + x] = uint8_t(16 + (x * 3 + y * 2 + seed * 7) % 220);
    for (size_t i = luma; i < picture.size(); ++i)
        picture[i] = uint8_t(64 + (i * 5 + seed * 11) % 128);
    return picture;
}

std::vector<int16_t> MakePcm(int frames, int channels, int sampleRate, int startFrame) {
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double t = double(startFrame + f) / sampleRate;
            pcm[size_t(f) * channels + c] =
                int16_t(lround(9000.0 * sin(2 * M_PI * (440.0 + 220.0 * c) * t)));
        }
    return pcm;
}

namespace {

int64_t ToInt(const nlohmann::json &j, const char *key) {
    if (!j.contains(key)) return 0;
    const auto &v = j[key];
    if (v.is_number()) return v.get<int64_t>();
    if (v.is_string()) return atoll(v.get<std::string>().c_str());
    return 0;
}

std::string ToString(const nlohmann::json &j, const char *key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

}  // namespace

std::vector<StreamProbe> ProbeStreams(const std::string &path) {
    std::string out;
    const int status = Run("ffprobe -v error -count_packets -show_streams -of json " +
                               ShellQuote(path) + " 2>/dev/null",
                           &out);
    std::vector<StreamProbe> streams;
    if (status != 0) {
        ADD_FAILURE() << "ffprobe cannot read " << path;
        return streams;
    }
    const auto doc = nlohmann::json::parse(out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("streams")) {
        ADD_FAILURE() << "ffprobe gave no streams for " << path;
        return streams;
    }
    for (const auto &s : doc["streams"]) {
        StreamProbe p;
        p.codecType = ToString(s, "codec_type");
        p.codecName = ToString(s, "codec_name");
        p.codecTag = ToString(s, "codec_tag_string");
        p.width = int(ToInt(s, "width"));
        p.height = int(ToInt(s, "height"));
        p.sampleRate = int(ToInt(s, "sample_rate"));
        p.channels = int(ToInt(s, "channels"));
        p.frames = ToInt(s, "nb_read_packets");
        p.frameRate = ToString(s, "r_frame_rate");
        p.timeBase = ToString(s, "time_base");
        p.durationTs = ToInt(s, "duration_ts");
        p.duration = s.contains("duration") ? atof(ToString(s, "duration").c_str()) : 0.0;
        streams.push_back(p);
    }
    return streams;
}

const StreamProbe *FindStream(const std::vector<StreamProbe> &streams, const std::string &type) {
    for (const auto &s : streams)
        if (s.codecType == type) return &s;
    return nullptr;
}

namespace {

// What ffmpeg writes to its standard output for `args`, as bytes. Nothing
// goes through a file, so tests running side by side may decode one source.
std::vector<uint8_t> FfmpegBytes(const std::string &args, const std::string &what) {
    std::string out;
    const int status = Run("ffmpeg -nostdin -v error " + args + " - 2>/dev/null", &out);
    EXPECT_EQ(status, 0) << "ffmpeg cannot decode " << what;
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace

std::vector<uint8_t> DecodeVideo(const std::string &path, const std::string &extraInput) {
    return FfmpegBytes(extraInput + " -i " + ShellQuote(path) +
                           " -map 0:v:0 -f rawvideo -pix_fmt yuv420p",
                       "the video of " + path);
}

std::vector<uint8_t> DecodeAudio(const std::string &path) {
    return FfmpegBytes("-i " + ShellQuote(path) + " -map 0:a:0 -f s16le -c:a pcm_s16le",
                       "the sound of " + path);
}

double Psnr(const std::string &distorted, const std::string &reference) {
    std::string log;
    Run("ffmpeg -nostdin -hide_banner -i " + ShellQuote(distorted) + " -i " +
            ShellQuote(reference) + " -lavfi '[0:v][1:v]psnr' -f null - 2>&1",
        &log);
    const auto at = log.find("average:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no PSNR from ffmpeg:\n" << log;
        return 0;
    }
    const std::string value = log.substr(at + 8, log.find(' ', at + 8) - at - 8);
    return value == "inf" ? compare::kIdenticalDb : atof(value.c_str());
}

void WriteBytes(const std::string &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), std::streamsize(size));
}

}  // namespace movies

namespace movies {
int64_t FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}
}  // namespace movies
