#include "renumbered_tracks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace testsupport {
namespace {

uint32_t Big32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The atom of `type` among those laid one after another in [from, to):
// where its header begins, and its size; false when there is none.
bool FindAtom(const std::vector<uint8_t> &b, size_t from, size_t to, const char *type, size_t *at,
              size_t *size, size_t skip = 0) {
    while (from + 8 <= to) {
        size_t length = Big32(b, from);
        size_t header = 8;
        if (length == 1 && from + 16 <= to) {
            length = size_t(uint64_t(Big32(b, from + 8)) << 32 | Big32(b, from + 12));
            header = 16;
        } else if (length == 0) {
            length = to - from;
        }
        if (length < header || from + length > to) return false;
        if (std::equal(type, type + 4, b.begin() + long(from + 4))) {
            if (skip == 0) {
                *at = from;
                *size = length;
                return true;
            }
            --skip;
        }
        from += length;
    }
    return false;
}

}  // namespace

std::string RenumberTracks(const std::string &source, const std::vector<uint32_t> &ids,
                           const std::string &name) {
    std::vector<uint8_t> bytes = ReadFile(source);
    size_t moov = 0, moovSize = 0;
    if (!FindAtom(bytes, 0, bytes.size(), "moov", &moov, &moovSize)) {
        ADD_FAILURE() << source << " has no movie atom";
        return source;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        size_t trak = 0, trakSize = 0, tkhd = 0, tkhdSize = 0;
        if (!FindAtom(bytes, moov + 8, moov + moovSize, "trak", &trak, &trakSize, i) ||
            !FindAtom(bytes, trak + 8, trak + trakSize, "tkhd", &tkhd, &tkhdSize) || tkhdSize < 32) {
            ADD_FAILURE() << source << " has no track header for track " << i + 1;
            return source;
        }
        // After the version and flags, the creation and change times (4
        // bytes each in version 0, 8 in version 1), then the ID.
        const size_t id = tkhd + 12 + (bytes[tkhd + 8] == 1 ? 16 : 8);
        for (int k = 0; k < 4; ++k) bytes[id + size_t(k)] = uint8_t(ids[i] >> (24 - 8 * k));
    }
    // Written whole under another name first: suites running side by side
    // may ask for the same fixture.
    const std::string path = FixturePath(name);
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (rename(temp.c_str(), path.c_str()) != 0) ADD_FAILURE() << "could not write " << path;
    return path;
}

}  // namespace testsupport
