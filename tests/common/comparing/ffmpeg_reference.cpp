/*
 * Runs the ffmpeg and ffprobe command line tools and turns their standard output into bytes, maps
 * and structs that tests compare with. Each call starts its own process and keeps no state for the
 * next. Paths are quoted for the shell, while option strings go into the command as they are, so
 * one string may carry several options and must already be valid shell text. How a failed run
 * shows depends on the function: some return an empty or partial result, others also add a test
 * failure.
 */
#include "tests/common/comparing/ffmpeg_reference.h"

#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <sys/stat.h>

namespace ffref {

using testsupport::Run;
using testsupport::ShellQuote;

// The arguments stand between the input and the final "-", so they act as output options. They
// have to name a format with -f, since standard output has no file extension to choose one by. A
// failed run still returns the bytes that came out before the failure; pass `status` to tell the
// two apart.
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

// The selector follows "0:", so "v:0" becomes -map 0:v:0. A failed run gives no bytes at all, so
// that a partial decode is not taken for a whole one.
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
        // The checksum is the last comma-separated field of a framemd5 line. Any blank after the
        // comma stays in the string, so compare these lists with one another and not with bare
        // checksums.
        sums.push_back(line.substr(line.rfind(',') + 1));
    }
    return sums;
}

// `what` is either "format" or a stream selector such as "v:0".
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
        // The first value of a key wins, so a selector that matches several streams describes the
        // first. The split is at the first "=", which lets a value contain more of them.
        if (eq != std::string::npos && !values.count(line.substr(0, eq)))
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Gives the frames' times in microseconds, in the order ffprobe prints the frames.
std::vector<int64_t> VideoFrameTimes(const std::string &path) {
    const auto stream = Probe(path, "v:0");
    long long num = 0, den = 0;
    // A missing time base reads as 0/0. The zero denominator then skips every line below, which
    // gives an empty list instead of a division by zero.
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
        // Adding half the denominator rounds non-negative times to the nearest microsecond. With a
        // time base of 1/30000, pts 1001 gives (1001000000 + 15000) / 30000 = 33367, where plain
        // division would give 33366.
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
    // ffprobe prints one line per stream, so the newlines are the count; no output counts as 0.
    for (char c : out) count += c == '\n';
    return count;
}

// Lists the packets in the order ffprobe reads them, which need not be the order of their pts.
// Each packet needs both a pts and a duration, as std::stoll throws on a field that is not a
// number.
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

namespace {

// ffprobe's JSON writes some numbers as numbers, such as width, and others as strings, such as
// sample_rate, so both forms are read. A missing key gives 0.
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
    // Without -count_packets ffprobe leaves out nb_read_packets, and `frames` below would be 0. It
    // makes ffprobe read the whole file.
    const int status = Run("ffprobe -v error -count_packets -show_streams -of json " +
                               ShellQuote(path) + " 2>/dev/null",
                           &out);
    std::vector<StreamProbe> streams;
    if (status != 0) {
        ADD_FAILURE() << "ffprobe cannot read " << path;
        return streams;
    }
    // With exceptions turned off by the last argument, bad JSON comes back as a discarded value,
    // which is reported as a test failure below.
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
        // These are packets read, not pictures decoded.
        p.frames = ToInt(s, "nb_read_packets");
        p.frameRate = ToString(s, "r_frame_rate");
        p.timeBase = ToString(s, "time_base");
        p.durationTs = ToInt(s, "duration_ts");
        p.duration = s.contains("duration") ? atof(ToString(s, "duration").c_str()) : 0.0;
        streams.push_back(p);
    }
    return streams;
}

// Describes a movie in one line, such as "video 64x48, 4 pictures over 96 of 1/600; audio 2 x
// 44100 Hz, 1024 samples".
std::string StreamSummary(const std::string &path) {
    struct stat st;
    // Checked first so that a missing file is just an answer; ProbeStreams would add a test
    // failure for it.
    if (stat(path.c_str(), &st) != 0) return "no file";
    const std::vector<StreamProbe> streams = ProbeStreams(path);
    if (streams.empty()) return "no stream";
    std::string text;
    for (const StreamProbe &s : streams) {
        if (!text.empty()) text += "; ";
        if (s.codecType == "video")
            text += "video " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", " +
                    std::to_string(s.frames) + " pictures over " + std::to_string(s.durationTs) +
                    " of " + s.timeBase;
        else
            text += s.codecType + " " + std::to_string(s.channels) + " x " +
                    std::to_string(s.sampleRate) + " Hz, " + std::to_string(s.durationTs) +
                    " samples";
    }
    return text;
}

// The pointer leads into the caller's vector, so it holds only as long as that vector lives
// unchanged. The first stream of the type is given, or null when there is none.
const StreamProbe *FindStream(const std::vector<StreamProbe> &streams, const std::string &type) {
    for (const auto &s : streams)
        if (s.codecType == type) return &s;
    return nullptr;
}

namespace {

// What ffmpeg writes to its standard output for `args`, as bytes. Nothing
// goes through a file, so tests running side by side may decode one source.
std::vector<uint8_t> FfmpegCommandOutput(const std::string &args, const std::string &what) {
    std::string out;
    const int status = Run("ffmpeg -nostdin -v error " + args + " - 2>/dev/null", &out);
    // This does not stop the test: the bytes that did come out are still returned.
    EXPECT_EQ(status, 0) << "ffmpeg cannot decode " << what;
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace

// `extraInput` stands before -i and so acts on how the file is read, not on the output.
std::vector<uint8_t> DecodeVideo(const std::string &path, const std::string &extraInput) {
    return FfmpegCommandOutput(extraInput + " -i " + ShellQuote(path) +
                           " -map 0:v:0 -f rawvideo -pix_fmt yuv420p",
                       "the video of " + path);
}

std::vector<uint8_t> DecodeAudio(const std::string &path) {
    return FfmpegCommandOutput("-i " + ShellQuote(path) + " -map 0:a:0 -f s16le -c:a pcm_s16le",
                       "the sound of " + path);
}

namespace {

// ffmpeg's psnr filter's summary line for the two files.
std::string PsnrSummary(const std::string &distorted, const std::string &reference) {
    std::string log;
    // The psnr filter logs its summary to standard error at the info level. So this command joins
    // that stream to the output and does not use the "-v error" of the other commands.
    Run("ffmpeg -nostdin -hide_banner -i " + ShellQuote(distorted) + " -i " +
            ShellQuote(reference) + " -lavfi '[0:v][1:v]psnr' -f null - 2>&1",
        &log);
    const auto at = log.find("PSNR y:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no PSNR from ffmpeg:\n" << log;
        return "";
    }
    return log.substr(at, log.find('\n', at) - at);
}

// The value after `key` ("y:", "average:") in a summary line; 0 when absent.
double SummaryValue(const std::string &summary, const std::string &key) {
    const auto at = summary.find(key);
    if (at == std::string::npos) return 0;
    const size_t from = at + key.size();
    // The value runs to the next blank, or to the end of the line for the last one. Equal pictures
    // give "inf", which becomes a fixed number of decibels.
    const std::string value = summary.substr(from, summary.find(' ', from) - from);
    return value == "inf" ? compare::kIdenticalDb : atof(value.c_str());
}

}  // namespace

double Psnr(const std::string &distorted, const std::string &reference) {
    return SummaryValue(PsnrSummary(distorted, reference), "average:");
}

PlanePsnr PsnrOfPlanes(const std::string &distorted, const std::string &reference) {
    // One run of ffmpeg serves all three planes. A plane that the summary lacks reads as 0.
    const std::string summary = PsnrSummary(distorted, reference);
    return {SummaryValue(summary, "y:"), SummaryValue(summary, " u:"), SummaryValue(summary, " v:")};
}

}  // namespace ffref
