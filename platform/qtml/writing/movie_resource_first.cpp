#include "platform/qtml/writing/movie_resource_first.h"

#include "platform/qtml/qtml_internal.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

namespace qtml {
namespace {

constexpr uint64_t kMaxMovieAtomBytes = 1ull << 30;
constexpr size_t kCopyBlock = 1 << 20;

uint32_t Read32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t Read64(const uint8_t *p) { return uint64_t(Read32(p)) << 32 | Read32(p + 4); }
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void Put64(std::vector<uint8_t> &out, uint64_t v) {
    Put32(out, uint32_t(v >> 32));
    Put32(out, uint32_t(v));
}
void Set32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

bool IsContainer(uint32_t type) {
    return type == Tag("moov") || type == Tag("trak") || type == Tag("mdia") ||
           type == Tag("minf") || type == Tag("stbl");
}

using OffsetMap = std::function<uint64_t(uint64_t)>;

// One chunk offset table, 'stco' or 'co64', with its offsets mapped; 64-bit
// when a mapped offset no longer fits 32 bits.
bool RebuildOffsets(uint32_t type, const uint8_t *body, size_t size, const OffsetMap &map,
                    std::vector<uint8_t> &out) {
    const size_t width = type == Tag("co64") ? 8 : 4;
    if (size < 8) return false;
    const uint32_t count = Read32(body + 4);
    if (count > (size - 8) / width) return false;
    std::vector<uint64_t> offsets(count);
    bool wide = width == 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = body + 8 + size_t(i) * width;
        offsets[i] = map(width == 8 ? Read64(entry) : Read32(entry));
        wide |= offsets[i] > UINT32_MAX;
    }
    Put32(out, uint32_t(16 + size_t(count) * (wide ? 8 : 4)));
    Put32(out, wide ? Tag("co64") : Tag("stco"));
    out.insert(out.end(), body, body + 8);  // version, flags, entry count
    for (uint64_t offset : offsets) wide ? Put64(out, offset) : Put32(out, uint32_t(offset));
    return true;
}

// The atoms of [begin, begin + size), rebuilt into `out`: containers of the
// sample tables walked, offset tables mapped, everything else as it is.
bool RebuildAtoms(const uint8_t *begin, size_t size, const OffsetMap &map,
                  std::vector<uint8_t> &out) {
    size_t at = 0;
    while (at + 8 <= size) {
        uint64_t atomSize = Read32(begin + at);
        const uint32_t type = Read32(begin + at + 4);
        size_t header = 8;
        if (atomSize == 1) {
            if (at + 16 > size) return false;
            atomSize = Read64(begin + at + 8);
            header = 16;
        } else if (atomSize == 0) {
            atomSize = size - at;  // to the end of its parent
        }
        if (atomSize < header || atomSize > size - at) return false;
        const uint8_t *body = begin + at + header;
        const size_t bodySize = size_t(atomSize) - header;
        if (type == Tag("stco") || type == Tag("co64")) {
            if (!RebuildOffsets(type, body, bodySize, map, out)) return false;
        } else if (IsContainer(type)) {
            const size_t start = out.size();
            Put32(out, 0);
            Put32(out, type);
            if (!RebuildAtoms(body, bodySize, map, out)) return false;
            if (out.size() - start > UINT32_MAX) return false;
            Set32(out, start, uint32_t(out.size() - start));
        } else {
            out.insert(out.end(), begin + at, begin + at + size_t(atomSize));
        }
        at += size_t(atomSize);
    }
    return at == size;
}

struct TopAtom {
    uint32_t type;
    uint64_t start, size;
};

struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

OSErr ErrnoError() { return ErrorFromErrno(errno); }

bool ListTopAtoms(FILE *file, uint64_t fileSize, std::vector<TopAtom> *atoms) {
    for (uint64_t at = 0; at < fileSize;) {
        uint8_t header[16];
        if (fseeko(file, off_t(at), SEEK_SET) != 0 || fileSize - at < 8 ||
            std::fread(header, 1, 8, file) != 8)
            return false;
        uint64_t size = Read32(header);
        if (size == 1) {
            if (fileSize - at < 16 || std::fread(header + 8, 1, 8, file) != 8) return false;
            size = Read64(header + 8);
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < 8 || size > fileSize - at) return false;
        atoms->push_back(TopAtom{Read32(header + 4), at, size});
        at += size;
    }
    return true;
}

bool CopyRange(FILE *from, uint64_t start, uint64_t size, FILE *to) {
    std::vector<uint8_t> block(kCopyBlock);
    if (fseeko(from, off_t(start), SEEK_SET) != 0) return false;
    while (size > 0) {
        const size_t n = size_t(std::min<uint64_t>(size, block.size()));
        if (std::fread(block.data(), 1, n, from) != n || std::fwrite(block.data(), 1, n, to) != n)
            return false;
        size -= n;
    }
    return true;
}

}  // namespace

bool ShiftChunkOffsets(const std::vector<uint8_t> &moov, uint64_t shift,
                       std::vector<uint8_t> *shifted) {
    shifted->clear();
    return RebuildAtoms(moov.data(), moov.size(), [shift](uint64_t o) { return o + shift; },
                        *shifted);
}

OSErr CopyMovieResourceFirst(const std::string &source, const std::string &destination) {
    File in(std::fopen(source.c_str(), "rb"));
    if (!in) return ErrnoError();
    if (fseeko(in.get(), 0, SEEK_END) != 0) return ioErr;
    const uint64_t fileSize = uint64_t(ftello(in.get()));
    std::vector<TopAtom> atoms;
    if (!ListTopAtoms(in.get(), fileSize, &atoms)) return badFormat;
    int movieIndex = -1;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i].type != Tag("moov")) continue;
        if (movieIndex >= 0) return badFormat;  // one movie per file
        movieIndex = int(i);
    }
    if (movieIndex < 0 || atoms[size_t(movieIndex)].size > kMaxMovieAtomBytes) return badFormat;
    const TopAtom movieAtom = atoms[size_t(movieIndex)];
    std::vector<uint8_t> moov(size_t(movieAtom.size));
    if (fseeko(in.get(), off_t(movieAtom.start), SEEK_SET) != 0 ||
        std::fread(moov.data(), 1, moov.size(), in.get()) != moov.size())
        return ioErr;

    // The new order: the file type first, the movie, then the rest as they were.
    const bool typeFirst = !atoms.empty() && atoms[0].type == Tag("ftyp") && movieIndex != 0;
    std::vector<TopAtom> order;
    if (typeFirst) order.push_back(atoms[0]);
    for (size_t i = typeFirst ? 1 : 0; i < atoms.size(); ++i)
        if (int(i) != movieIndex) order.push_back(atoms[i]);
    // Where each atom's bytes go once the movie, of `movieSize` bytes, is in
    // place; an offset inside one moves with it.
    const auto mapFor = [&](uint64_t movieSize) {
        return [&, movieSize](uint64_t offset) {
            uint64_t position = typeFirst ? atoms[0].size : 0;
            position += movieSize;
            for (size_t i = typeFirst ? 1 : 0; i < order.size(); ++i) {
                const TopAtom &a = order[i];
                if (offset >= a.start && offset < a.start + a.size)
                    return offset - a.start + position;
                position += a.size;
            }
            // In the file type atom (which stays), or outside every atom.
            return offset;
        };
    };
    // Wider offset tables make the movie larger, which moves the data
    // further: settle the size first.
    std::vector<uint8_t> shifted;
    uint64_t movieSize = moov.size();
    for (int round = 0; round < 8; ++round) {
        shifted.clear();
        if (!RebuildAtoms(moov.data(), moov.size(), mapFor(movieSize), shifted)) return badFormat;
        if (shifted.size() == movieSize) break;
        movieSize = shifted.size();
    }
    if (shifted.size() != movieSize) return badFormat;

    File out(std::fopen(destination.c_str(), "wb"));
    if (!out) return ErrnoError();
    bool written = true;
    if (typeFirst) written = CopyRange(in.get(), atoms[0].start, atoms[0].size, out.get());
    written = written && std::fwrite(shifted.data(), 1, shifted.size(), out.get()) == shifted.size();
    for (size_t i = typeFirst ? 1 : 0; written && i < order.size(); ++i)
        written = CopyRange(in.get(), order[i].start, order[i].size, out.get());
    if (!written || std::fflush(out.get()) != 0) {
        return errno == ENOSPC ? OSErr(dskFulErr) : ErrnoError();
    }
    FILE *closing = out.release();
    if (std::fclose(closing) != 0) return ErrnoError();
    return noErr;
}

}  // namespace qtml
