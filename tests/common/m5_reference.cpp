/*
 * Gets reference data for the reading tests by running ffmpeg and ffprobe in a shell and parsing
 * what they print. VideoFrameTimes builds on Probe, which supplies the time base for its
 * conversion to microseconds. Exit statuses are not passed on, so a failed command shows only as
 * short or empty results.
 */
#include "m5_reference.h"

#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace m5ref {

using testsupport::Run;
using testsupport::ShellQuote;

std::vector<uint8_t> FfmpegOutput(const std::string &in, const std::string &outputArgs) {
    std::string out;
    Run("ffmpeg -nostdin -v error -i " + ShellQuote(in) + " " + outputArgs + " -", &out);
    return std::vector<uint8_t>(out.begin(), out.end());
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
        // The first value of a repeated key wins, and lines without '=' are skipped.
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
        // A zero den means that no time base was found; skipping here avoids a division by zero.
        if (line.empty() || den == 0) continue;
        const long long pts = atoll(line.c_str());
        const long long scaled = pts * num * 1000000;
        // Adding half of den rounds to the nearest: at 1/600, pts 40 gives (40000000 + 300) / 600
        // = 66667.
        times.push_back((scaled + den / 2) / den);
    }
    return times;
}

}  // namespace m5ref
