#include "platform/qtml/movie_writer_sound_geometry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qtml {
namespace {

constexpr uint64_t kMaxMovieAtomBytes = 64u << 20;

struct FixedGeometry {
    uint32_t format;
    uint32_t bytesPerPacket;  // of one channel, for 6 samples
};

constexpr FixedGeometry kFixedGeometries[] = {
    {kMACE3Compression, 2},
    {kMACE6Compression, 1},
};

// Offsets in a sound sample description entry (from its size field).
constexpr size_t kVersionAt = 16;
constexpr size_t kChannelsAt = 24;
constexpr size_t kCompressionIdAt = 28;
constexpr size_t kSamplesPerPacketAt = 36;
constexpr size_t kBytesPerPacketAt = 40;
constexpr size_t kBytesPerFrameAt = 44;
constexpr size_t kVersion1EntryBytes = 52;

uint32_t Read32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Read16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void Write32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Write16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

const FixedGeometry *GeometryOf(uint32_t format) {
    for (const FixedGeometry &g : kFixedGeometries)
        if (g.format == format) return &g;
    return nullptr;
}

// Patches the entries of one 'stsd' atom body; returns whether any changed.
bool PatchDescriptions(uint8_t *body, size_t size) {
    if (size < 8) return false;
    const uint32_t count = Read32(body + 4);
    size_t at = 8;
    bool changed = false;
    for (uint32_t i = 0; i < count && at + 8 <= size; ++i) {
        const size_t entrySize = Read32(body + at);
        if (entrySize < 8 || entrySize > size - at) break;
        uint8_t *entry = body + at;
        const FixedGeometry *g = GeometryOf(Read32(entry + 4));
        if (g && entrySize >= kVersion1EntryBytes && Read16(entry + kVersionAt) == 1 &&
            Read32(entry + kSamplesPerPacketAt) == 6) {
            const uint16_t channels = Read16(entry + kChannelsAt);
            Write16(entry + kCompressionIdAt, uint16_t(int16_t(fixedCompression)));
            Write32(entry + kBytesPerPacketAt, g->bytesPerPacket);
            Write32(entry + kBytesPerFrameAt, g->bytesPerPacket * channels);
            changed = true;
        }
        at += entrySize;
    }
    return changed;
}

// Walks the atoms of [begin, end) down to the sample description atoms.
bool PatchAtoms(uint8_t *begin, size_t size) {
    static constexpr uint32_t kContainers[] = {Tag("trak"), Tag("mdia"), Tag("minf"),
                                               Tag("stbl")};
    bool changed = false;
    size_t at = 0;
    while (at + 8 <= size) {
        const uint64_t atomSize = Read32(begin + at);
        const uint32_t type = Read32(begin + at + 4);
        if (atomSize < 8 || atomSize > size - at) break;
        uint8_t *body = begin + at + 8;
        const size_t bodySize = size_t(atomSize) - 8;
        if (type == Tag("stsd")) {
            changed = PatchDescriptions(body, bodySize) || changed;
        } else {
            for (uint32_t container : kContainers)
                if (type == container) changed = PatchAtoms(body, bodySize) || changed;
        }
        at += size_t(atomSize);
    }
    return changed;
}

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

}  // namespace

OSErr WriteSoundGeometry(const std::string &path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r+b"));
    if (!file) return ioErr;
    // The top-level atoms, to the movie atom.
    uint64_t at = 0;
    for (;;) {
        uint8_t header[16];
        if (fseeko(file.get(), off_t(at), SEEK_SET) != 0 ||
            std::fread(header, 1, 8, file.get()) != 8)
            return noErr;  // no movie atom: nothing to describe
        uint64_t size = Read32(header);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (std::fread(header + 8, 1, 8, file.get()) != 8) return ioErr;
            size = uint64_t(Read32(header + 8)) << 32 | Read32(header + 12);
            headerSize = 16;
        }
        if (size < headerSize) return noErr;  // an atom to the end: not the movie's
        if (Read32(header + 4) == Tag("moov")) {
            if (size - headerSize > kMaxMovieAtomBytes) return noErr;
            std::vector<uint8_t> movie(size_t(size - headerSize));
            if (std::fread(movie.data(), 1, movie.size(), file.get()) != movie.size())
                return ioErr;
            if (!PatchAtoms(movie.data(), movie.size())) return noErr;
            if (fseeko(file.get(), off_t(at + headerSize), SEEK_SET) != 0 ||
                std::fwrite(movie.data(), 1, movie.size(), file.get()) != movie.size() ||
                std::fflush(file.get()) != 0)
                return ioErr;
            return noErr;
        }
        at += size;
    }
}

}  // namespace qtml
