#include "w_probe.h"

#include "test_support.h"

#include <sstream>

namespace wtest {
namespace {

std::map<std::string, std::string> KeyValues(const std::string &text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

}  // namespace

std::map<std::string, std::string> ProbeStream(const std::string &path,
                                               const std::string &selector) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams " + selector +
                         " -show_streams -of default=noprint_wrappers=1 " +
                         testsupport::ShellQuote(path),
                     &out);
    return KeyValues(out);
}

int StreamCount(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -show_entries stream=index -of csv=p=0 " +
                         testsupport::ShellQuote(path),
                     &out);
    int count = 0;
    for (char c : out) count += c == '\n';
    return count;
}

std::vector<ProbedPacket> ProbePackets(const std::string &path, const std::string &selector) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams " + selector +
                         " -show_entries packet=pts,duration,flags -of csv=p=0 " +
                         testsupport::ShellQuote(path),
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

std::vector<uint8_t> Decode(const std::string &path, const std::string &selector,
                            const std::string &format) {
    std::string out;
    const int status = testsupport::Run("ffmpeg -nostdin -v error -i " +
                                            testsupport::ShellQuote(path) + " -map 0:" +
                                            selector + " -f " + format + " -",
                                        &out);
    if (status != 0) return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace wtest
