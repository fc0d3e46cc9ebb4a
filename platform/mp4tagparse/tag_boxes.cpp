#include "tag_boxes.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagboxes {
namespace {

// Box sizes this copies at most (cover art included), and top-level boxes
// it walks before it leaves the file to libavformat whole.
constexpr int64_t kMostCopied = 64 << 20;
constexpr int kMostTopLevelBoxes = 1 << 16;

struct File {
    int fd = -1;
    int64_t size = 0;
    ~File() {
        if (fd >= 0) close(fd);
    }
    bool Read(int64_t at, void *out, size_t n) const {
        size_t done = 0;
        while (done < n) {
            const ssize_t r = pread(fd, static_cast<char *>(out) + done, n - done, off_t(at + int64_t(done)));
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    }
};

struct Box {
    uint32_t type = 0;
    int64_t start = 0;   // of its header
    int64_t size = 0;    // header included
    int64_t header = 8;
};

constexpr uint32_t Code(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

uint32_t BigEndian32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The box at `at` inside a parent that ends at `end`; a size of 0 runs to
// the parent's end, as libavformat reads it.
bool ReadBox(const File &file, int64_t at, int64_t end, Box *box) {
    uint8_t head[16];
    if (end - at < 8 || !file.Read(at, head, 8)) return false;
    box->start = at;
    box->type = BigEndian32(head + 4);
    box->header = 8;
    int64_t size = BigEndian32(head);
    if (size == 1) {
        if (end - at < 16 || !file.Read(at + 8, head + 8, 8)) return false;
        const uint64_t large = uint64_t(BigEndian32(head + 8)) << 32 | BigEndian32(head + 12);
        if (large > uint64_t(INT64_MAX)) return false;
        size = int64_t(large);
        box->header = 16;
    } else if (size == 0) {
        size = end - at;
    }
    if (size < box->header || size > end - at) return false;
    box->size = size;
    return true;
}

bool Append(const File &file, const Box &box, std::string *out) {
    if (box.size > kMostCopied - int64_t(out->size())) return false;
    const size_t from = out->size();
    out->resize(from + size_t(box.size));
    return file.Read(box.start, &(*out)[from], size_t(box.size));
}

// The movie header's boxes that hold tags, or false when it is compressed.
bool MovieTagBoxes(const File &file, const Box &moov, std::string *kept) {
    const int64_t end = moov.start + moov.size;
    Box child;
    for (int64_t at = moov.start + moov.header; at < end; at += child.size) {
        if (!ReadBox(file, at, end, &child)) return end - at < 8;  // trailing bytes are padding
        switch (child.type) {
            case Code("cmov"): return false;
            case Code("mvhd"):
            case Code("udta"):
            case Code("meta"):
                if (!Append(file, child, kept)) return false;
                break;
            default: break;
        }
    }
    return true;
}

void PutBigEndian32(uint32_t value, std::string *out) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char(uint8_t(value >> shift)));
}

}  // namespace

bool GatherTagBoxes(const char *path, std::string *movie) {
    movie->clear();
    File file;
    file.fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file.size = st.st_size;

    std::string fileType, movieBoxes;
    bool foundMovie = false;
    Box box;
    int64_t at = 0;
    for (int count = 0; at < file.size; at += box.size, ++count) {
        if (count == kMostTopLevelBoxes) return false;
        // Past the movie header, a box that runs beyond the file (a cut
        // file's media data) ends the file for libavformat too.
        if (!ReadBox(file, at, file.size, &box)) {
            if (!foundMovie) return false;
            break;
        }
        switch (box.type) {
            case Code("ftyp"):
                // Read before the movie header, it decides how its texts are coded.
                if (!foundMovie && fileType.empty() && !Append(file, box, &fileType)) return false;
                break;
            case Code("moov"):
                // Only the first movie header counts.
                if (!foundMovie && !MovieTagBoxes(file, box, &movieBoxes)) return false;
                foundMovie = true;
                break;
            case Code("udta"):
            case Code("meta"):
                return false;  // tags outside the movie header
            default: break;
        }
    }
    if (!foundMovie || movieBoxes.size() > size_t(UINT32_MAX) - 8) return false;
    *movie = fileType;
    PutBigEndian32(uint32_t(movieBoxes.size() + 8), movie);
    movie->append("moov");
    movie->append(movieBoxes);
    return true;
}

}  // namespace tagboxes
