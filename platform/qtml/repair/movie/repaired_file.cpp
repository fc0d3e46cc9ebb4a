/*
 * Produces the repaired file's bytes from the broken file and a small plan held in memory.
 * PlanRepairedFile settles where copying stops and which header bytes change. ReadRepairedBytes
 * then serves a range as copied bytes with the patches laid over them and the movie atom after,
 * and WriteRepairedFile calls it in order from byte 0 to plan.size().
 */
#include "platform/qtml/repair/movie/repaired_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qtml::repair {
namespace {

std::vector<uint8_t> Big(uint64_t v, int bytes) {
    std::vector<uint8_t> b(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) b[size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
    return b;
}

}  // namespace

bool PlanRepairedFile(const BrokenLayout &l, std::vector<uint8_t> movieAtom, RepairedFilePlan *out,
                      std::string *why) {
    RepairedFilePlan p;
    p.copyEnd = l.dataEnd;
    const uint64_t size = uint64_t(l.dataEnd - l.mdatAt);
    // A 64-bit size sits 8 bytes into a 16-byte header; a 32-bit one is at the very start of the
    // atom.
    if (l.headerSize == 16) {
        p.patches.push_back({l.mdatAt + 8, Big(size, 8)});
    } else if (size <= 0xFFFFFFFFu) {
        p.patches.push_back({l.mdatAt, Big(size, 4)});
    } else if (l.spareBefore >= 0) {
        // The spare atom before the media data becomes the start of its
        // 16-byte header: the data does not move.
        std::vector<uint8_t> header = Big(1, 4);
        const uint8_t mdat[4] = {'m', 'd', 'a', 't'};
        header.insert(header.end(), mdat, mdat + 4);
        // The atom now begins earlier, so its size is counted from the spare atom: with the spare
        // at 24 and 'mdat' at 32, the new header covers bytes 24 to 39 and the data still begins
        // at 40.
        const std::vector<uint8_t> wide = Big(uint64_t(l.dataEnd - l.spareBefore), 8);
        header.insert(header.end(), wide.begin(), wide.end());
        p.patches.push_back({l.spareBefore, header});
    } else {
        *why = "its media data is larger than 4 GiB and its header leaves no room to say so";
        return false;
    }
    p.movieAtom = std::move(movieAtom);
    *out = std::move(p);
    return true;
}

ssize_t ReadRepairedBytes(const RepairedFilePlan &plan, int fd, int64_t pos, uint8_t *out, size_t n) {
    if (pos < 0) return -1;
    size_t done = 0;
    while (done < n && pos + int64_t(done) < plan.copyEnd) {
        const size_t want = size_t(std::min<int64_t>(int64_t(n - done), plan.copyEnd - pos - int64_t(done)));
        const ssize_t r = pread(fd, out + done, want, pos + int64_t(done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += size_t(r);
    }
    // The patches over what was read.
    for (const auto &[at, bytes] : plan.patches) {
        // The overlap of patch and range: for an 8-byte patch at 40 and a read from 44, its last 4
        // bytes go to the start of `out`.
        const int64_t from = std::max<int64_t>(at, pos), to = std::min<int64_t>(at + int64_t(bytes.size()), pos + int64_t(done));
        if (from < to) std::memcpy(out + (from - pos), bytes.data() + (from - at), size_t(to - from));
    }
    // Also stops when the file ended before copyEnd: the movie atom belongs at copyEnd, not
    // directly after a short read.
    if (done == n || pos + int64_t(done) < plan.copyEnd) return ssize_t(done);
    // The movie atom after the media data.
    const int64_t into = pos + int64_t(done) - plan.copyEnd;
    if (into < int64_t(plan.movieAtom.size())) {
        const size_t take = std::min(n - done, plan.movieAtom.size() - size_t(into));
        std::memcpy(out + done, plan.movieAtom.data() + into, take);
        done += take;
    }
    return ssize_t(done);
}

bool WriteRepairedFile(const RepairedFilePlan &plan, int fd, int outFd, std::string *why) {
    std::vector<uint8_t> buffer(size_t(4) << 20);
    for (int64_t pos = 0; pos < plan.size();) {
        const ssize_t got = ReadRepairedBytes(plan, fd, pos, buffer.data(), buffer.size());
        if (got <= 0) {
            *why = std::string("the broken file cannot be read: ") + (got < 0 ? std::strerror(errno) : "it got shorter");
            return false;
        }
        for (ssize_t off = 0; off < got;) {
            const ssize_t w = write(outFd, buffer.data() + off, size_t(got - off));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 bytes sets no errno, so it is reported as EIO instead of being tried
            // for ever.
            if (w <= 0) {
                *why = std::strerror(w < 0 ? errno : EIO);
                return false;
            }
            off += w;
        }
        pos += got;
    }
    return true;
}

}  // namespace qtml::repair
