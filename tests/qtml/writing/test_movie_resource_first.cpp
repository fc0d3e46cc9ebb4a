// A finished movie copied with its movie atom first: the atoms in their new
// order, every chunk offset following the data it points at, and 32-bit
// offset tables widened to 64 bits where the offsets no longer fit.
#include "platform/qtml/writing/movie_resource_first.h"

#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 32 bits of v, most significant byte first; the cast to uint8_t drops the higher
// bits at each step. The parameter is 64 bits wide so that sizes and offsets go in without a cast,
// and callers keep them within 32 bits.
void Put32(Bytes &b, uint64_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void Put64(Bytes &b, uint64_t v) {
    Put32(b, v >> 32);
    Put32(b, uint32_t(v));
}
// Reads the big-endian value Put32 writes. There is no bounds check, so at + 4 must not pass the
// end of b.
uint32_t Get32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint64_t Get64(const Bytes &b, size_t at) { return uint64_t(Get32(b, at)) << 32 | Get32(b, at + 4); }

// The size field counts its own eight header bytes, so a 12-byte body gives 20. Type needs at
// least four characters, since exactly four are copied.
Bytes Atom(const char *type, const Bytes &body) {
    Bytes a;
    Put32(a, 8 + body.size());
    for (int i = 0; i < 4; ++i) a.push_back(uint8_t(type[i]));
    a.insert(a.end(), body.begin(), body.end());
    return a;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Sixteen bytes come before the first entry: size, type, version with flags, and count.
// ReadOffsets relies on this layout. Entries take eight bytes for "co64" and four for any other
// type.
Bytes Offsets(const char *type, const std::vector<uint64_t> &offsets) {
    Bytes body;
    Put32(body, 0);  // version and flags
    Put32(body, offsets.size());
    for (uint64_t o : offsets) std::string(type) == "co64" ? Put64(body, o) : Put32(body, o);
    return Atom(type, body);
}
// moov > trak > mdia > minf > stbl > the table, beside a movie header.
Bytes Movie(const Bytes &table) {
    const Bytes stbl = Atom("stbl", table);
    const Bytes trak = Atom("trak", Atom("mdia", Atom("minf", stbl)));
    // The header's body is 100 bytes of 7, which can never spell a table type, so the byte-wise
    // search in ReadOffsets does not stop inside it.
    return Atom("moov", Join({Atom("mvhd", Bytes(100, 7)), trak}));
}

// The chunk offsets in a movie atom, with the table's type.
std::vector<uint64_t> ReadOffsets(const Bytes &moov, std::string *type) {
    // Tries every byte position as the start of an atom instead of walking the containers, and the
    // first matching type wins. The bound keeps the 16 bytes before the entries readable and still
    // admits an empty table, which is exactly 16 bytes long.
    for (size_t at = 0; at + 16 <= moov.size(); ++at) {
        const std::string t(reinterpret_cast<const char *>(&moov[at + 4]), 4);
        if (t != "stco" && t != "co64") continue;
        *type = t;
        std::vector<uint64_t> offsets;
        const uint32_t count = Get32(moov, at + 12);
        for (uint32_t i = 0; i < count; ++i)
            offsets.push_back(t == "co64" ? Get64(moov, at + 16 + 8 * i) : Get32(moov, at + 16 + 4 * i));
        return offsets;
    }
    // Without a table the caller's type string stays as it was.
    return {};
}

TEST(MovieResourceFirst, OffsetsMoveAndWidenWhereTheyNoLongerFit) {
    // In the second case 0xFFFFFF00 + 0x200 is 0x100000100, too big for 32 bits, so the whole
    // table widens although 16 alone would still fit. The third is 64-bit from the start and stays
    // so. The last has no offsets to move.
    const struct {
        const char *table;
        std::vector<uint64_t> offsets;
        uint64_t shift;
        const char *type;  // the table afterwards
    } cases[] = {
        {"stco", {16, 4096}, 1000, "stco"},
        {"stco", {16, 0xFFFFFF00}, 0x200, "co64"},
        {"co64", {0x100000000ull, 8}, 24, "co64"},
        {"stco", {}, 5, "stco"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " + " + std::to_string(c.shift));
        const Bytes moov = Movie(Offsets(c.table, c.offsets));
        Bytes shifted;
        ASSERT_TRUE(qtml::ShiftChunkOffsets(moov, c.shift, &shifted));
        std::string type;
        std::vector<uint64_t> expected = c.offsets;
        for (uint64_t &o : expected) o += c.shift;
        EXPECT_EQ(ReadOffsets(shifted, &type), expected);
        if (!expected.empty()) {
            EXPECT_EQ(type, c.type);
        }
        // Every container's size counts what it holds now.
        EXPECT_EQ(Get32(shifted, 0), shifted.size());
        // Widening adds four bytes an entry, so the second case grows by 8. A table that keeps its
        // type must leave the atom's size unchanged.
        const size_t widened = std::string(c.table) != c.type ? 4 * c.offsets.size() : 0;
        EXPECT_EQ(shifted.size(), moov.size() + widened);
    }
}

TEST(MovieResourceFirst, TheMovieAtomGoesFirstAndItsOffsetsFollowTheData) {
    scratch::Folder dir("mrf");
    const Bytes ftyp = Atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '});
    const Bytes wide = Atom("wide", {});
    const Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes mdat = Atom("mdat", samples);
    // The two chunks: the mdat's first byte and its ninth, where the muxer put them.
    const uint64_t data = ftyp.size() + wide.size() + 8;
    // The ftyp atom is 20 bytes, wide is 8 and the mdat header 8, so the chunks start at 36 and
    // 44.
    const Bytes moov = Movie(Offsets("stco", {data, data + 8}));
    const std::string source = dir.File("source.mov"), flat = dir.File("flat.mov");
    const Bytes file = Join({ftyp, wide, mdat, moov});
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the copy reads it.
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                  std::streamsize(file.size()));
    ASSERT_EQ(qtml::CopyMovieResourceFirst(source, flat), noErr);
    const Bytes out = testsupport::ReadFile(flat);
    // The movie atom is moved, not duplicated, and these small offsets need no wider table, so the
    // length stays the same.
    ASSERT_EQ(out.size(), file.size());
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + long(ftyp.size())) == ftyp);
    const Bytes movedMoov(out.begin() + long(ftyp.size()), out.begin() + long(ftyp.size() + moov.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&movedMoov[4]), 4), "moov");
    std::string type;
    const std::vector<uint64_t> offsets = ReadOffsets(movedMoov, &type);
    ASSERT_EQ(offsets.size(), 2u);
    // Each sample byte is its index plus one, so the values 1 and 9 show that the new offsets lead
    // to the first and ninth bytes of the data.
    EXPECT_EQ(out[offsets[0]], 1);
    EXPECT_EQ(out[offsets[1]], 9);
    EXPECT_TRUE(Bytes(out.end() - long(mdat.size()), out.end()) == mdat);

    // A file with no movie atom, or two, is not a movie to move.
    const Bytes noMovie = Join({ftyp, mdat});
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(noMovie.data()), std::streamsize(noMovie.size()));
    EXPECT_EQ(qtml::CopyMovieResourceFirst(source, flat), badFormat);
    // One movie atom stands before the data and one after it, so the refusal cannot depend on
    // where a single one is found.
    const Bytes twoMovies = Join({ftyp, moov, mdat, moov});
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(twoMovies.data()), std::streamsize(twoMovies.size()));
    EXPECT_EQ(qtml::CopyMovieResourceFirst(source, flat), badFormat);
}

}  // namespace
