// Running the mediahost program in end-to-end tests, and ffmpeg's view of
// its results.
#pragma once

#include <string>
#include <vector>

namespace xtest {

struct RunResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `mediahost ARGS` (arguments already quoted for the shell).
RunResult Mediahost(const std::string &args);

// The picture checksums of `ffmpeg -i PATH ARGS -f framemd5`, without times.
std::vector<std::string> FrameChecksums(const std::string &path, const std::string &args = "");

// Bytes that `ffmpeg -i PATH ARGS -` writes to standard output.
std::string FfmpegBytes(const std::string &path, const std::string &args);

// `ffprobe -show_entries ENTRIES -of csv=p=0 PATH`, trimmed.
std::string Ffprobe(const std::string &path, const std::string &entries);

}  // namespace xtest
