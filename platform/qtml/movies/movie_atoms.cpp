#include "platform/qtml/movies/movie_atoms.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qtml {
namespace {

// The largest movie atom read whole.
constexpr int64_t kLargestMovieAtom = int64_t(1) << 28;

}  // namespace

std::vector<Atom> ChildAtoms(const uint8_t *data, size_t size, int *budget) {
    std::vector<Atom> atoms;
    for (size_t at = 0; at + 8 <= size && (*budget)-- > 0;) {
        uint64_t length = Big32(data + at);
        size_t header = 8;
        if (length == 1) {
            if (at + 16 > size) break;
            length = Big64(data + at + 8);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) break;
        atoms.push_back({Big32(data + at + 4), data + at + header, size_t(length) - header});
        at += size_t(length);
    }
    return atoms;
}

const Atom *FindAtom(const std::vector<Atom> &atoms, uint32_t type) {
    for (const Atom &a : atoms)
        if (a.type == type) return &a;
    return nullptr;
}

bool AfterVersion(const Atom &atom, const uint8_t **data, size_t *size) {
    if (atom.size < 4) return false;
    *data = atom.data + 4;
    *size = atom.size - 4;
    return true;
}

std::vector<uint8_t> ReadMovieAtom(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int64_t fileSize = st.st_size;
    for (int64_t at = 0, atoms = 0; at + 8 <= fileSize && atoms < kMostAtoms; ++atoms) {
        uint8_t header[16];
        if (pread(fd, header, sizeof header, at) < 8) break;
        uint64_t length = Big32(header);
        int64_t headerSize = 8;
        if (length == 1) {
            length = Big64(header + 8);
            headerSize = 16;
        } else if (length == 0) {
            length = uint64_t(fileSize - at);
        }
        if (length < uint64_t(headerSize) || length > uint64_t(fileSize - at)) break;
        if (Big32(header + 4) == AtomCode("moov")) {
            const int64_t payload = int64_t(length) - headerSize;
            if (payload > kLargestMovieAtom) return {};
            std::vector<uint8_t> bytes(static_cast<size_t>(payload));
            if (pread(fd, bytes.data(), bytes.size(), at + headerSize) != ssize_t(bytes.size()))
                return {};
            return bytes;
        }
        at += int64_t(length);
    }
    return {};
}

}  // namespace qtml
