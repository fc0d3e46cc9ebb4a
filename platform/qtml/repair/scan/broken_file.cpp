/*
 * Walks the top-level atoms of a movie file by their headers, without reading the media data, to
 * learn where that data lies and whether a whole movie atom is there. ReadBrokenLayout gathers its
 * findings in a local layout and hands them over only if it met media data. LacksMovieIndex
 * reduces the same walk to a yes or no.
 */
#include "platform/qtml/repair/scan/broken_file.h"

#include "platform/qtml/movies/movie_atoms.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qtml::repair {
namespace {

// Top-level atoms a QuickTime-family file begins with.
bool KnownTopLevel(uint32_t type) {
    static constexpr uint32_t kKnown[] = {
        AtomCode("ftyp"), AtomCode("free"), AtomCode("wide"), AtomCode("skip"), AtomCode("mdat"), AtomCode("moov"),
        AtomCode("uuid"), AtomCode("pnot"), AtomCode("PICT"), AtomCode("junk"), AtomCode("pdin"), AtomCode("meta")};
    for (uint32_t k : kKnown)
        if (type == k) return true;
    return false;
}

}  // namespace

bool ReadBrokenLayout(int fd, BrokenLayout *out, std::string *why) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "it is not a file that can be read by position";
        return false;
    }
    BrokenLayout l;
    l.fileSize = st.st_size;
    int64_t at = 0, previousAt = -1;
    uint32_t previousType = 0;
    int64_t previousSize = 0;
    for (int atoms = 0; at + 8 <= l.fileSize && atoms < 4096; ++atoms) {
        uint8_t h[16];
        // Near the end of the file fewer than 16 bytes may come back; 8 are enough for a plain
        // header.
        if (pread(fd, h, 16, at) < 8) break;
        const uint32_t type = Big32(h + 4);
        if (!KnownTopLevel(type)) break;
        uint64_t size = Big32(h);
        int header = 8;
        // A size of 1 means the real size follows the type as 64 bits.
        if (size == 1) {
            size = Big64(h + 8);
            header = 16;
        }
        if (type == AtomCode("ftyp") && at == 0 && size >= 8 && size <= 4096) {
            l.ftyp.resize(size_t(size));
            if (pread(fd, l.ftyp.data(), l.ftyp.size(), 0) != ssize_t(l.ftyp.size())) l.ftyp.clear();
        }
        // A movie atom cut off by the end of the file is no index.
        if (type == AtomCode("moov") && size >= uint64_t(header) && int64_t(size) <= l.fileSize - at)
            l.hasMovieAtom = true;
        if (type == AtomCode("mdat") && l.mdatAt < 0) {
            l.mdatAt = at;
            l.headerSize = header;
            l.dataBegin = at + header;
            if (size == 0) {
                l.sizeUnset = true;
                l.dataEnd = l.fileSize;
            } else if (size < uint64_t(header) || int64_t(size) > l.fileSize - at) {
                // In a 1000-byte file, an mdat at 40 claiming 5000 bytes is cut short, with data
                // from 48 to 1000. A claim of 5, less than the header itself, gives the same data
                // but does not count as cut short.
                l.cutShort = size >= uint64_t(header);
                l.dataEnd = l.fileSize;
            } else {
                l.dataEnd = at + int64_t(size);
            }
            // A 'wide' of 8 bytes at 32 followed by the mdat at 40 gives 32.
            if (previousAt >= 0 && previousSize == 8 && previousAt + 8 == at &&
                (previousType == AtomCode("free") || previousType == AtomCode("wide")))
                l.spareBefore = previousAt;
            if (l.dataEnd >= l.fileSize) break;
            // The walk goes on past the data, since a movie atom may come after it.
            at = l.dataEnd;
            if (l.moreAtomsAt < 0 && at + 8 <= l.fileSize) l.moreAtomsAt = at;
            previousAt = -1;
            continue;
        }
        if (size == 0 || size < uint64_t(header) || int64_t(size) > l.fileSize - at) break;
        previousAt = at;
        previousType = type;
        previousSize = int64_t(size);
        at += int64_t(size);
    }
    if (l.mdatAt < 0) {
        *why = "it holds no media data";
        return false;
    }
    *out = l;
    return true;
}

bool LacksMovieIndex(int fd) {
    BrokenLayout l;
    std::string why;
    // An mdat with no payload does not count, as it leaves nothing to repair.
    return ReadBrokenLayout(fd, &l, &why) && !l.hasMovieAtom && l.dataEnd > l.dataBegin;
}

}  // namespace qtml::repair
