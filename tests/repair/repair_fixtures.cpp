/*
 * Does the work the repair tests share: it has pairs of movies made, runs the repair on a broken
 * one, and turns ffprobe's listing into packets that can be compared. Steps hand each other file
 * paths, and nothing is kept between calls. A test makes a recording, breaks its original into
 * another file, repairs that with the reference, then lists the packets of the original and of the
 * result.
 */
#include "repair_fixtures.h"

#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace repairtest {
Recording MakeRecording(const std::string &name, const std::string &originalInputs,
                        const std::string &referenceInputs, const std::string &codecArgs) {
    return {testsupport::MakeFixture("repair_" + name + ".mov", originalInputs + " " + codecArgs),
            testsupport::MakeFixture("repair_" + name + "_ref.mov", referenceInputs + " " + codecArgs)};
}

qtml::repair::RepairResult Repair(const std::string &broken, const std::string &reference, const std::string &out,
                                  const qtml::repair::StreamHints &hints) {
    qtml::repair::RepairRequest request;
    request.brokenFd = open(broken.c_str(), O_RDONLY);
    // -1 stands for no reference, and the close at the end tests for the same sign.
    request.referenceFd = reference.empty() ? -1 : open(reference.c_str(), O_RDONLY);
    request.hints = hints;
    EXPECT_GE(request.brokenFd, 0) << broken;
    qtml::repair::RepairResult result = qtml::repair::RepairMovie(request);
    if (result.ok) {
        // The output is opened only after a repair that succeeded, so a refused one neither
        // creates nor truncates it. The broken file has to stay open until here, since the media
        // bytes are copied from it.
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string why;
        EXPECT_TRUE(fd >= 0 && qtml::repair::WriteRepairedFile(result.file, request.brokenFd, fd, &why)) << why;
        if (fd >= 0) close(fd);
    }
    close(request.brokenFd);
    if (request.referenceFd >= 0) close(request.referenceFd);
    return result;
}

std::vector<Packet> Packets(const std::string &path, bool hashes) {
    std::string out;
    testsupport::Run("ffprobe -v error -show_entries packet=stream_index,pos,size,pts,dts,flags" +
                         std::string(hashes ? ",data_hash -show_data_hash md5" : "") + " -of compact " +
                         testsupport::ShellQuote(path),
                     &out);
    std::vector<Packet> packets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Other lines of the listing are passed over. "packet|stream_index=1|pos=36|size=10" loses
        // its first 7 characters and is then split at each bar.
        if (line.rfind("packet|", 0) != 0) continue;
        Packet p;
        std::istringstream fields(line.substr(7));
        for (std::string f; std::getline(fields, f, '|');) {
            const size_t eq = f.find('=');
            if (eq == std::string::npos) break;  // side data follows
            const std::string key = f.substr(0, eq), value = f.substr(eq + 1);
            if (key == "stream_index") p.stream = std::stoi(value);
            else if (key == "pos") p.pos = std::stoll(value);
            else if (key == "size") p.size = std::stoll(value);
            else if (key == "pts") p.pts = value;
            else if (key == "dts") p.dts = value;
            else if (key == "flags") p.key = value.find('K') != std::string::npos;
            else if (key == "data_hash") p.hash = value;
        }
        packets.push_back(p);
    }
    // Sorted by position alone; packets at an equal position keep the order ffprobe gave them.
    std::stable_sort(packets.begin(), packets.end());
    return packets;
}

std::string Placement(const Packet &p) {
    return "stream " + std::to_string(p.stream) + " at " + std::to_string(p.pos) + ", " + std::to_string(p.size) +
           " bytes";
}

// -1 when the file cannot be examined, which keeps that apart from an empty file's 0.
int64_t FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace repairtest
