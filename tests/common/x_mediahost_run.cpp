#include "x_mediahost_run.h"

#include "test_support.h"

#include <dirent.h>
#include <sstream>
#include <cstdlib>
#include <unistd.h>

namespace xtest {

using testsupport::ShellQuote;

namespace {
std::string Slurp(const std::string &path) {
    const auto bytes = testsupport::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}
}  // namespace

RunResult Mediahost(const std::string &args) {
    char pattern[] = "/tmp/mediahost-err-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    RunResult r;
    r.status = testsupport::Run(testsupport::BinPath("mediahost") + " " + args + " 2>" +
                                    ShellQuote(pattern),
                                &r.out);
    r.err = Slurp(pattern);
    unlink(pattern);
    return r;
}

std::string FfmpegBytes(const std::string &path, const std::string &args) {
    std::string out;
    testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " " + args + " -", &out);
    return out;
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

std::string Ffprobe(const std::string &path, const std::string &entries) {
    std::string out;
    testsupport::Run("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " +
                         ShellQuote(path),
                     &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace xtest
