#include "ffmpeg_reference.h"

#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ffref {

using testsupport::Run;
using testsupport::ShellQuote;

std::vector<uint8_t> FfmpegOutput(const std::string &in, const std::string &outputArgs,
                                  int *status) {
    std::string out;
    const int result =
        Run("ffmpeg -nostdin -v error -i " + ShellQuote(in) + " " + outputArgs + " -", &out);
    if (status) *status = result;
    return std::vector<uint8_t>(out.begin(), out.end());
}

std::string FfmpegBytes(const std::string &path, const std::string &args) {
    const std::vector<uint8_t> bytes = FfmpegOutput(path, args);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Decode(const std::string &path, const std::string &selector,
                            const std::string &format) {
    int status = 0;
    std::vector<uint8_t> bytes =
        FfmpegOutput(path, "-map 0:" + selector + " -f " + format, &status);
    if (status != 0) return {};
    return bytes;
}

std::vector<std::string> FrameChecksums(const std::string &path, const std::string &args) {
    std::istringstream lines(FfmpegBytes(path, args + " -f framemd5"));
    std::vector<std::string> sums;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        sums.push_back(line.substr(line.rfind(',') + 1));
    }
    return sums;
}

std::map<std::string, std::string> Probe(const std::string &path, const std::string &what) {
    const std::string selection =
        what == "format" ? "-show_format" : "-select_streams " + what + " -show_streams";
    std::string out;
    Run("ffprobe -v error " + selection + " -of default=nw=1 " + ShellQuote(path), &out);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && !values.count(line.substr(0, eq)))
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::vector<int64_t> VideoFrameTimes(const std::string &path) {
    const auto stream = Probe(path, "v:0");
    long long num = 0, den = 0;
    sscanf(stream.count("time_base") ? stream.at("time_base").c_str() : "0/0", "%lld/%lld",
           &num, &den);
    std::string out;
    Run("ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 " +
            ShellQuote(path),
        &out);
    std::vector<int64_t> times;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || den == 0) continue;
        const long long pts = atoll(line.c_str());
        const long long scaled = pts * num * 1000000;
        times.push_back((scaled + den / 2) / den);
    }
    return times;
}

std::string Ffprobe(const std::string &path, const std::string &entries) {
    std::string out;
    Run("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + ShellQuote(path), &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

int StreamCount(const std::string &path) {
    std::string out;
    Run("ffprobe -v error -show_entries stream=index -of csv=p=0 " + ShellQuote(path), &out);
    int count = 0;
    for (char c : out) count += c == '\n';
    return count;
}

std::vector<ProbedPacket> ProbePackets(const std::string &path, const std::string &selector) {
    std::string out;
    Run("ffprobe -v error -select_streams " + selector +
            " -show_entries packet=pts,duration,flags -of csv=p=0 " + ShellQuote(path),
        &out);
    std::vector<ProbedPacket> packets;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string pts, duration, flags;
        std::getline(fields, pts, ',');
        std::getline(fields, duration, ',');
        std::getline(fields, flags, ',');
        ProbedPacket p;
        p.pts = std::stoll(pts);
        p.duration = std::stoll(duration);
        p.key = flags.find('K') != std::string::npos;
        packets.push_back(p);
    }
    return packets;
}

}  // namespace ffref
