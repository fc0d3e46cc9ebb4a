// The layout of a file that lost its index, and the repaired file written
// from it: the media data's size written in place, samples unmoved.
#include "platform/qtml/repair/scan/broken_file.h"
#include "platform/qtml/repair/movie/repaired_file.h"

#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

using qtml::repair::BrokenLayout;

// Builds one atom: a big-endian 32-bit size that counts its own 8 header bytes, the type, then the
// payload. 100 bytes of payload give a size of 108. `sizeField` writes another size without
// changing the payload, to imitate an unfinished or cut file; its default is -1 because 0 is
// itself a value the tests need to write.
std::vector<uint8_t> Atom(const std::string &type, const std::vector<uint8_t> &payload, int64_t sizeField = -1) {
    const uint32_t size = sizeField >= 0 ? uint32_t(sizeField) : uint32_t(payload.size() + 8);
    std::vector<uint8_t> a = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    for (char c : type) a.push_back(uint8_t(c));
    for (uint8_t b : payload) a.push_back(b);
    return a;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the path is returned and opened.
std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = scratch::FolderOfThisTest("repair_") + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// 20 bytes: the media data atoms below begin at 20, or 28 after a 'wide'.
const std::vector<uint8_t> kFtyp = Atom("ftyp", {'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '});
// 100 bytes, so a case whose data begins at 28 ends at 128 and one that begins at 36 ends at 136.
const std::vector<uint8_t> kData(100, 0x42);

// A file and the layout to be read from it. The positions count from the start of the file and are
// compared only when `readable` is set; `spareBefore` is where the spare atom in front of the
// media data begins, or -1 for none.
struct LayoutCase {
    const char *name;
    std::vector<uint8_t> file;
    bool readable;
    bool lacksIndex;
    int64_t dataBegin, dataEnd;
    bool sizeUnset, cutShort;
    int64_t spareBefore;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, Read) {
    const LayoutCase &c = GetParam();
    const std::string path = WriteFile(std::string(c.name) + ".mov", c.file);
    const int fd = open(path.c_str(), O_RDONLY);
    BrokenLayout l;
    std::string why;
    ASSERT_EQ(qtml::repair::ReadBrokenLayout(fd, &l, &why), c.readable) << why;
    // Asked of unreadable files too: one without media data is not said to lack its index, as
    // there would be nothing to repair.
    EXPECT_EQ(qtml::repair::LacksMovieIndex(fd), c.lacksIndex);
    close(fd);
    if (!c.readable) return;
    EXPECT_EQ(l.dataBegin, c.dataBegin);
    EXPECT_EQ(l.dataEnd, c.dataEnd);
    EXPECT_EQ(l.sizeUnset, c.sizeUnset);
    EXPECT_EQ(l.cutShort, c.cutShort);
    EXPECT_EQ(l.spareBefore, c.spareBefore);
}

// In the first case 'ftyp' fills 0 to 20, 'wide' 20 to 28 and the 'mdat' header 28 to 36, so the
// data runs from 36 to 136 and the spare atom is at 20. In the second the atom at 20 claims 500
// bytes but the file ends at 128, which makes it cut short. In the third a size of 1 announces a
// 64-bit one: 16 header bytes and 100 of data make 116. An index whose 400 claimed bytes are not
// all there counts as lacking.
INSTANTIATE_TEST_SUITE_P(
    Files, Layouts,
    ::testing::Values(
        LayoutCase{"size_never_written", Cat({kFtyp, Atom("wide", {}), Atom("mdat", kData, 0)}), true, true, 36, 136,
                   true, false, 20},
        LayoutCase{"size_past_the_end", Cat({kFtyp, Atom("mdat", kData, 500)}), true, true, 28, 128, false, true, -1},
        LayoutCase{"wide_size", Cat({kFtyp, {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 116}, kData}), true,
                   true, 36, 136, false, false, -1},
        LayoutCase{"index_there", Cat({kFtyp, Atom("mdat", kData), Atom("moov", {0, 0, 0, 8, 'm', 'v', 'h', 'd'})}),
                   true, false, 28, 128, false, false, -1},
        LayoutCase{"index_cut_off", Cat({kFtyp, Atom("mdat", kData), Atom("moov", {0, 0, 0, 8, 'm', 'v'}, 400)}),
                   true, true, 28, 128, false, false, -1},
        LayoutCase{"no_media_data", Cat({kFtyp, Atom("free", {1, 2, 3})}), false, false, 0, 0, false, false, -1},
        LayoutCase{"not_a_movie", std::vector<uint8_t>(64, 0x7F), false, false, 0, 0, false, false, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RepairedFile, SizeWrittenInPlace) {
    const std::vector<uint8_t> file = Cat({kFtyp, Atom("wide", {}), Atom("mdat", kData, 0)});
    const std::string path = WriteFile("broken.mov", file);
    const int fd = open(path.c_str(), O_RDONLY);
    BrokenLayout l;
    std::string why;
    ASSERT_TRUE(qtml::repair::ReadBrokenLayout(fd, &l, &why)) << why;
    const std::vector<uint8_t> moov = Atom("moov", {0xAB, 0xCD});
    qtml::repair::RepairedFilePlan plan;
    ASSERT_TRUE(qtml::repair::PlanRepairedFile(l, moov, &plan, &why)) << why;

    std::vector<uint8_t> want = file;
    // The atom begins at 28 and its size is big-endian, so the last byte of the field is at 31;
    // 108 fits in that byte and the other three stay 0.
    want[28 + 3] = 108;  // the media data atom: its header and the 100 bytes
    want.insert(want.end(), moov.begin(), moov.end());
    std::vector<uint8_t> got(size_t(plan.size()));
    ASSERT_EQ(qtml::repair::ReadRepairedBytes(plan, fd, 0, got.data(), got.size()), ssize_t(want.size()));
    EXPECT_EQ(got, want);
    // Read piecewise across the size field and the end of the data.
    std::vector<uint8_t> piece(20);
    // Starts inside the spare atom at 20 and ends within the size field, so one read takes bytes
    // from both sides of the patch's beginning.
    ASSERT_EQ(qtml::repair::ReadRepairedBytes(plan, fd, 25, piece.data(), 6), 6);
    EXPECT_EQ(std::vector<uint8_t>(piece.begin(), piece.begin() + 6), std::vector<uint8_t>(want.begin() + 25, want.begin() + 31));
    // The repaired file is 136 bytes and the 10 of the new index, 146 in all: a read of 20 from
    // 130 gets the 16 that are left.
    ASSERT_EQ(qtml::repair::ReadRepairedBytes(plan, fd, 130, piece.data(), 20), 16);
    EXPECT_EQ(std::vector<uint8_t>(piece.begin(), piece.begin() + 16), std::vector<uint8_t>(want.begin() + 130, want.end()));
    close(fd);
}

struct LargeCase {
    const char *name;
    int64_t spareBefore;
    bool plannable;
};

class LargeMediaData : public ::testing::TestWithParam<LargeCase> {};

// More than 4 GiB of data behind a 32-bit header: a spare atom before it
// becomes a 64-bit header, else the repair cannot be written in place.
TEST_P(LargeMediaData, SizeField) {
    // The layout is filled in by hand, since planning takes only the layout and no file; no 5 GiB
    // of data has to exist.
    BrokenLayout l;
    l.mdatAt = 28;
    l.headerSize = 8;
    l.dataBegin = 36;
    l.dataEnd = 36 + (int64_t(5) << 30);
    l.spareBefore = GetParam().spareBefore;
    qtml::repair::RepairedFilePlan plan;
    std::string why;
    ASSERT_EQ(qtml::repair::PlanRepairedFile(l, {}, &plan, &why), GetParam().plannable);
    if (!GetParam().plannable) return;
    ASSERT_EQ(plan.patches.size(), 1u);
    // The patch covers 20 to 36, the spare atom's 8 bytes and the old header's 8, so the data
    // still begins at 36 and no sample moves.
    EXPECT_EQ(plan.patches[0].first, 20);
    // A size of 1, the type, then the 64-bit size: 5 GiB and the 16 header bytes are 0x140000010,
    // a high word of 1 and a low word of 0x40000010.
    const std::vector<uint8_t> header = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 0x40, 0, 0, 0x10};
    EXPECT_EQ(plan.patches[0].second, header);
}

// The two cases differ only in the spare atom; without it an 8-byte header has no space to grow
// into.
INSTANTIATE_TEST_SUITE_P(Headers, LargeMediaData,
                         ::testing::Values(LargeCase{"spare_atom_before", 20, true},
                                           LargeCase{"no_room", -1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
