// The repaired movie as a file: the broken file's bytes up to the end of
// its media data, with the media data atom's size written in, then the
// rebuilt movie atom. Every sample stays where it was, byte for byte.
#pragma once

#include "platform/qtml/repair/scan/broken_file.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qtml::repair {

struct RepairedFilePlan {
    int64_t copyEnd = 0;  // bytes [0, copyEnd) come from the broken file
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> patches;  // bytes that take the place of some of them
    std::vector<uint8_t> movieAtom;                                 // after them
    int64_t size() const { return copyEnd + int64_t(movieAtom.size()); }
};

// False with the reason when the media data atom's size cannot be written
// in place (more than 4 GiB of it behind a 32-bit header with no spare atom
// before it to widen it into).
bool PlanRepairedFile(const BrokenLayout &layout, std::vector<uint8_t> movieAtom, RepairedFilePlan *out,
                      std::string *why);

// Bytes [pos, pos + n) of the repaired file, read from the broken file open
// as `fd` and the plan; the count read (less at its end), -1 on a read error.
ssize_t ReadRepairedBytes(const RepairedFilePlan &plan, int fd, int64_t pos, uint8_t *out, size_t n);

// Writes the whole repaired file to `outFd`; false with the reason.
bool WriteRepairedFile(const RepairedFilePlan &plan, int fd, int outFd, std::string *why);

}  // namespace qtml::repair
