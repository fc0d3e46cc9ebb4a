#include "tests/common/comparing/other_readers.h"

#include "tests/common/running/test_support.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace readers {
namespace {

using testsupport::Run;
using testsupport::ShellQuote;

std::string Text(const nlohmann::json &j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number()) return j.dump();
    return "";
}

double Number(const nlohmann::json &j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        try {
            return std::stod(j.get<std::string>());
        } catch (...) {
        }
    }
    return -1;
}

nlohmann::json ParseJson(const std::string &text) {
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace

GstDecoded GstreamerDecode(const std::string &path, const std::string &kind) {
    GstDecoded d;
    static std::atomic<int> runs{0};
    const std::string sink = testsupport::FixturePath("gst-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(runs++) + "-" + kind);
    const std::string convert = kind == "video"
                                    ? "videoconvert ! video/x-raw,format=I420"
                                    : "audioconvert ! audio/x-raw,format=S16LE,layout=interleaved";
    std::string out;
    // -t prints the tags found; the branch's pad is the demuxer's first of the kind.
    const int status = Run("gst-launch-1.0 -t filesrc location=" + ShellQuote(path) +
                               " ! qtdemux name=d d." + kind + "_0 ! queue ! decodebin ! " +
                               convert + " ! filesink location=" + ShellQuote(sink) + " 2>&1",
                           &out);
    d.ok = status == 0;
    d.bytes = int64_t(testsupport::ReadFile(sink).size());
    unlink(sink.c_str());
    std::istringstream lines(out);
    std::string line;
    const std::regex tag(R"(^\s+([a-z-]+): (.*)$)");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (d.error.empty() && line.rfind("ERROR", 0) == 0) d.error = line;
        if (std::regex_match(line, m, tag) && !d.tags.count(m[1])) d.tags[m[1]] = m[2];
    }
    return d;
}

MediaInfo ReadMediaInfo(const std::string &path) {
    MediaInfo info;
    std::string out;
    if (Run("mediainfo --Output=JSON " + ShellQuote(path), &out) != 0) return info;
    const nlohmann::json j = ParseJson(out);
    if (!j.is_object() || !j.contains("media") || !j["media"].contains("track")) return info;
    info.ok = true;
    bool video = false, audio = false;
    for (const auto &track : j["media"]["track"]) {
        const std::string type = Text(track.value("@type", nlohmann::json()));
        if (type == "General") {
            info.duration = Number(track.value("Duration", nlohmann::json()));
            for (const char *key : {"Title", "Performer", "Comment"})
                if (track.contains(key)) info.tags[key] = Text(track[key]);
        } else if (type == "Video" && !video) {
            video = true;
            info.frames = int64_t(Number(track.value("FrameCount", nlohmann::json())));
            info.videoCodecId = Text(track.value("CodecID", nlohmann::json()));
        } else if (type == "Audio" && !audio) {
            audio = true;
            info.samples = int64_t(Number(track.value("SamplingCount", nlohmann::json())));
            info.audioCodecId = Text(track.value("CodecID", nlohmann::json()));
        }
    }
    return info;
}

ExifInfo ReadExiftool(const std::string &path) {
    ExifInfo info;
    std::string out;
    if (Run("exiftool -json -n " + ShellQuote(path), &out) != 0) return info;
    const nlohmann::json j = ParseJson(out);
    if (!j.is_array() || j.empty() || !j[0].is_object()) return info;
    const nlohmann::json &f = j[0];
    info.ok = f.contains("Duration");
    info.duration = Number(f.value("Duration", nlohmann::json()));
    info.compressor = Text(f.value("CompressorID", nlohmann::json()));
    info.audioFormat = Text(f.value("AudioFormat", nlohmann::json()));
    for (const char *key : {"Title", "Artist", "Comment"})
        if (f.contains(key)) info.tags[key] = Text(f[key]);
    return info;
}

}  // namespace readers
