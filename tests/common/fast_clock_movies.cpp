#include "fast_clock_movies.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace fastclock {
namespace {

uint32_t Read32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

void Write32(std::string &b, size_t at, uint64_t value) {
    EXPECT_LE(value, UINT32_MAX) << "does not fit the atom's 32-bit field";
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = char(uint8_t(value >> (24 - 8 * k)));
}

// Where the payload of the 'moov' atom lies: walked atom by atom, so that
// bytes in the sample data that happen to spell an atom's type are not taken
// for it.
bool FindMovieAtom(const std::string &b, size_t *begin, size_t *end) {
    for (size_t at = 0; at + 8 <= b.size();) {
        const uint64_t size = Read32(b, at);
        if (size < 8 || at + size > b.size()) return false;
        if (b.compare(at + 4, 4, "moov") == 0) {
            *begin = at + 8;
            *end = at + size;
            return true;
        }
        at += size;
    }
    return false;
}

// Multiplies the clock of the only media in the movie header `moov` by
// `factor`: the media header's time scale and duration, every
// sample-to-time entry's duration, and the edits' media start times.
bool SpeedUpClock(std::string &b, size_t begin, size_t end, int64_t factor) {
    const std::string region = b.substr(begin, end - begin);
    const size_t mdhd = region.find("mdhd");
    const size_t stts = region.find("stts");
    if (mdhd == std::string::npos || stts == std::string::npos) return false;
    const size_t header = begin + mdhd + 4;  // version and flags, then the fields
    if (b[header] != 0) return false;        // only the 32-bit layout
    Write32(b, header + 12, uint64_t(Read32(b, header + 12)) * uint64_t(factor));
    Write32(b, header + 16, uint64_t(Read32(b, header + 16)) * uint64_t(factor));
    const size_t table = begin + stts + 8;  // after version and flags: the entry count
    const uint32_t entries = Read32(b, table);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t delta = table + 4 + 8 * size_t(i) + 4;
        Write32(b, delta, uint64_t(Read32(b, delta)) * uint64_t(factor));
    }
    const size_t elst = region.find("elst");
    if (elst != std::string::npos && b[begin + elst + 4] == 0) {
        const size_t list = begin + elst + 8;
        for (uint32_t i = 0, n = Read32(b, list); i < n; ++i) {
            const size_t mediaTime = list + 4 + 12 * size_t(i) + 4;
            const int32_t start = int32_t(Read32(b, mediaTime));
            if (start > 0) Write32(b, mediaTime, uint64_t(start) * uint64_t(factor));
        }
    }
    return true;
}

}  // namespace

std::string FastSoundClockMovie() {
    const std::string path = testsupport::FixturePath("fast_sound_clock.mov");
    if (FILE *existing = std::fopen(path.c_str(), "rb")) {
        std::fclose(existing);
        return path;
    }
    const std::string plain = testsupport::MakeFixture(
        "fast_sound_clock_plain.mov", "-f lavfi -i sine=f=440:r=48000:duration=3 -c:a alac");
    const auto bytes = testsupport::ReadFile(plain);
    std::string b(bytes.begin(), bytes.end());
    size_t begin = 0, end = 0;
    EXPECT_TRUE(FindMovieAtom(b, &begin, &end)) << plain;
    EXPECT_TRUE(SpeedUpClock(b, begin, end, kUnitsPerFrame)) << plain;
    // Written whole, then renamed: suites running at once may ask for it too.
    const std::string temporary = path + ".part" + std::to_string(getpid());
    std::ofstream(temporary, std::ios::binary) << b;
    std::rename(temporary.c_str(), path.c_str());
    return path;
}

}  // namespace fastclock
