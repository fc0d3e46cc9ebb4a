#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

std::string FixturePath(const std::string &name) {
    return std::string(QTP_FIXTURE_DIR) + "/" + name;
}

std::string ShellQuote(const std::string &s) {
    std::string quoted = "'";
    for (char c : s) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int Run(const std::string &command, std::string *out) {
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (out) out->append(buffer, n);
    }
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeFixture(const std::string &name, const std::string &ffmpegArgs) {
    const std::string path = FixturePath(name);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;

    // Keep the extension last: ffmpeg picks the container from it.
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    const std::string temp = path + ".tmp" + std::to_string(getpid()) + ext;
    // An encoder's bitstream depends on its thread count (MPEG-4's slices,
    // x264's frame threads), which ffmpeg otherwise takes from the
    // processors: a fixture, and where a file cut at a byte count ends, would
    // differ between this machine and a 2-core CI runner. A fixed count makes
    // each fixture a function of its arguments; 16 is what ffmpeg chooses on
    // the 15-core machines the tests' expectations were made on. A fixture
    // that names its own count keeps it.
    const std::string threads =
        ffmpegArgs.find("-threads ") == std::string::npos ? " -threads 16" : "";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " +
                                ffmpegArgs + threads + " " + ShellQuote(temp) + " 2>&1";
    std::string log;
    const int status = Run(command, &log);
    if (status != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        ADD_FAILURE() << "could not make fixture " << name << ": " << command << "\n" << log;
    }
    return path;
}

std::string BinPath(const std::string &name) { return std::string(QTP_BIN_DIR) + "/" + name; }

std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
