// Recordings made with ffmpeg for the repair's tests, the ways they are
// broken (the movie atom lost, a torn write, a stretch overwritten), the
// repair of one into a file, and what ffprobe lists of a file's packets.
#pragma once

#include "platform/qtml/repair/repair.h"
#include "tests/common/fixtures/lost_index_recordings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace repairtest {

using losttest::CutIndex;
using losttest::Overwritten;
using losttest::Torn;

// A recording and a reference of other content, made with the same codec
// settings (`codecArgs`) from the ffmpeg inputs given.
struct Recording {
    std::string original;
    std::string reference;
};
Recording MakeRecording(const std::string &name, const std::string &originalInputs,
                        const std::string &referenceInputs, const std::string &codecArgs);

// The repair of `broken` after `reference` ("" for none), written to `out`
// when it succeeds.
qtml::repair::RepairResult Repair(const std::string &broken, const std::string &reference, const std::string &out,
                                  const qtml::repair::StreamHints &hints = {});

struct Packet {
    int stream = 0;
    int64_t pos = 0, size = 0;
    std::string pts, dts, hash;
    bool key = false;
    bool operator<(const Packet &o) const { return pos < o.pos; }
};
// The packets ffprobe lists, in file order (with each one's MD5 when `hashes`).
std::vector<Packet> Packets(const std::string &path, bool hashes = false);

// Where and how big a packet is: what a repair must find again exactly.
std::string Placement(const Packet &p);

int64_t FileSize(const std::string &path);

}  // namespace repairtest
