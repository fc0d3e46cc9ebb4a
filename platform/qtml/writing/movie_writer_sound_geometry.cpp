#include "platform/qtml/writing/movie_writer_sound_geometry.h"

#include "platform/qtml/qdm2/stream_settings.h"
#include "platform/qtml/sound/mace/mace_geometry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qtml {
namespace {

constexpr uint64_t kMaxMovieAtomBytes = 64u << 20;
constexpr uint32_t kMaceSamplesPerPacket = uint32_t(mace::kSamplesPerPacket);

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


// The sound description of a sample table whose tables count MACE packets,
// if that is what it holds: its one entry, fixed like QuickTime's.
struct PacketTable {
    uint8_t *entry = nullptr;
    uint32_t bytesPerPacket = 0;  // of one channel
};

PacketTable FindPacketTable(uint8_t *body, size_t size) {
    if (size < 8 || Read32(body + 4) != 1) return {};
    const size_t entrySize = Read32(body + 8);
    if (entrySize < kVersion1EntryBytes || entrySize > size - 8) return {};
    uint8_t *entry = body + 8;
    const uint32_t bytesPerPacket = uint32_t(mace::BytesPerPacket(Read32(entry + 4)));
    if (bytesPerPacket == 0 || Read16(entry + kVersionAt) != 1 ||
        Read32(entry + kSamplesPerPacketAt) != kMaceSamplesPerPacket)
        return {};
    return {entry, bytesPerPacket};
}

// The body of the child atom `type` of [begin, begin + size), or null.
uint8_t *Child(uint8_t *begin, size_t size, uint32_t type, size_t *bodySize) {
    size_t at = 0;
    while (at + 8 <= size) {
        const size_t atomSize = Read32(begin + at);
        if (atomSize < 8 || atomSize > size - at) return nullptr;
        if (Read32(begin + at + 4) == type) {
            *bodySize = atomSize - 8;
            return begin + at + 8;
        }
        at += atomSize;
    }
    return nullptr;
}

// A QDesign Music 2 description as QuickTime writes it: variable
// compression, one sample a packet, with the packet's bytes (from the
// stream's 'QDCA' atom) as bytes per frame, and their share of one channel
// as bytes per packet, where the muxer leaves both 0.
bool PatchQdm2Description(uint8_t *stsd, size_t size) {
    if (size < 8 || Read32(stsd + 4) != 1) return false;
    const size_t entrySize = Read32(stsd + 8);
    if (entrySize < kVersion1EntryBytes || entrySize > size - 8) return false;
    uint8_t *entry = stsd + 8;
    if (Read32(entry + 4) != kQDesign2Compression || Read16(entry + kVersionAt) != 1 ||
        Read32(entry + kBytesPerFrameAt) != 0)
        return false;
    size_t waveSize = 0;
    uint8_t *wave = Child(entry + kVersion1EntryBytes, entrySize - kVersion1EntryBytes, Tag("wave"), &waveSize);
    qdm2::StreamSettings stream;
    const uint16_t channels = Read16(entry + kChannelsAt);
    if (!wave || !qdm2::ReadWaveAtoms(wave, waveSize, &stream) || stream.channels != channels)
        return false;
    Write32(entry + kBytesPerPacketAt, uint32_t(stream.packetBytes / channels));
    Write32(entry + kBytesPerFrameAt, uint32_t(stream.packetBytes));
    return true;
}

// Turns a sample table of MACE packets (one sample a packet of 6 frames, as
// the muxer counts) into QuickTime's own layout: one sample a frame of one
// byte's size, the chunks counted in frames, and the description saying
// fixed compression with its bytes per packet and per frame. Every count
// keeps its place, so the atoms keep their sizes. Returns whether it
// changed anything; a table in any other shape is left as it is.
bool PatchSampleTable(uint8_t *stbl, size_t size) {
    size_t stsdSize = 0, sttsSize = 0, stszSize = 0, stscSize = 0;
    uint8_t *stsd = Child(stbl, size, Tag("stsd"), &stsdSize);
    uint8_t *stts = Child(stbl, size, Tag("stts"), &sttsSize);
    uint8_t *stsz = Child(stbl, size, Tag("stsz"), &stszSize);
    uint8_t *stsc = Child(stbl, size, Tag("stsc"), &stscSize);
    if (!stsd || !stts || !stsz || !stsc) return false;
    if (PatchQdm2Description(stsd, stsdSize)) return true;
    const PacketTable table = FindPacketTable(stsd, stsdSize);
    if (!table.entry) return false;
    const uint16_t channels = Read16(table.entry + kChannelsAt);
    const uint32_t bytesPerFrame = table.bytesPerPacket * channels;
    // One run of packets of 6 frames each, each of one frame's bytes.
    if (sttsSize != 16 || Read32(stts + 4) != 1 || Read32(stts + 12) != kMaceSamplesPerPacket)
        return false;
    const uint64_t packets = Read32(stts + 8);
    if (stszSize < 12 || Read32(stsz + 4) != bytesPerFrame || Read32(stsz + 8) != packets)
        return false;
    if (packets * kMaceSamplesPerPacket > UINT32_MAX) return false;
    const uint32_t chunkRuns = stscSize >= 8 ? Read32(stsc + 4) : 0;
    if (stscSize < 8 || chunkRuns > (stscSize - 8) / 12) return false;
    for (uint32_t i = 0; i < chunkRuns; ++i)
        if (uint64_t(Read32(stsc + 8 + 12 * i + 4)) * kMaceSamplesPerPacket > UINT32_MAX)
            return false;

    const uint32_t frames = uint32_t(packets * kMaceSamplesPerPacket);
    Write32(stts + 8, frames);
    Write32(stts + 12, 1);
    Write32(stsz + 4, 1);
    Write32(stsz + 8, frames);
    for (uint32_t i = 0; i < chunkRuns; ++i) {
        uint8_t *perChunk = stsc + 8 + 12 * i + 4;
        Write32(perChunk, Read32(perChunk) * kMaceSamplesPerPacket);
    }
    Write16(table.entry + kCompressionIdAt, uint16_t(int16_t(fixedCompression)));
    Write32(table.entry + kBytesPerPacketAt, table.bytesPerPacket);
    Write32(table.entry + kBytesPerFrameAt, bytesPerFrame);
    return true;
}

// Walks the atoms of [begin, end) down to the sample tables.
bool PatchAtoms(uint8_t *begin, size_t size) {
    static constexpr uint32_t kContainers[] = {Tag("trak"), Tag("mdia"), Tag("minf")};
    bool changed = false;
    size_t at = 0;
    while (at + 8 <= size) {
        const uint64_t atomSize = Read32(begin + at);
        const uint32_t type = Read32(begin + at + 4);
        if (atomSize < 8 || atomSize > size - at) break;
        uint8_t *body = begin + at + 8;
        const size_t bodySize = size_t(atomSize) - 8;
        if (type == Tag("stbl")) {
            changed = PatchSampleTable(body, bodySize) || changed;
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
