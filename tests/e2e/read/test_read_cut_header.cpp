// Files cut inside their movie header (a download that stopped before the
// header's end, or before the header of a file that keeps it last): every
// top-level box up to and including 'moov' must lie within the file, else
// probe and convert, through both readers, fail with one line saying that
// the file is cut short, and leave nothing behind. A file cut after its
// whole header is another matter: it is described.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

constexpr char kHeaderCut[] = "the file is cut short (its movie header runs past its end)";

// The header first (the recipe of the report), and last.
std::string HeaderFirst() {
    return MakeFixture("header_first.mp4",
                       "-f lavfi -i testsrc2=size=320x240:d=1 -c:v libx264 -pix_fmt yuv420p "
                       "-movflags +faststart");
}
std::string HeaderLast() {
    return MakeFixture("header_last.mp4",
                       "-f lavfi -i testsrc2=size=320x240:d=1 -c:v libx264 -pix_fmt yuv420p");
}

uint32_t Be32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Where the movie header ends: the end of the top-level 'moov' box.
size_t MovieHeaderEnd(const std::vector<uint8_t> &bytes) {
    for (size_t at = 0; at + 8 <= bytes.size(); at += Be32(bytes, at)) {
        if (std::equal(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8), "moov"))
            return at + Be32(bytes, at);
        if (Be32(bytes, at) < 8) break;
    }
    ADD_FAILURE() << "no movie header";
    return 0;
}

// How many of a file's bytes a case keeps, given the file.
using CutAt = std::function<size_t(const std::vector<uint8_t> &)>;

struct HeaderCase {
    const char *name;
    std::string (*whole)();
    CutAt keep;
    bool cut;  // the header is cut: both commands fail with the line
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class CutHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(CutHeader, IsTheFileCutShortAndNothingElse) {
    const HeaderCase &c = GetParam();
    scratch::Folder dir("cut_header");
    const std::vector<uint8_t> whole = testsupport::ReadFile(c.whole());
    const size_t keep = c.keep(whole);
    ASSERT_LE(keep, whole.size());
    const std::string in = dir.File("in.mp4");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(whole.data()), std::streamsize(keep));
    for (const char *reader : {"", "--input-format host "}) {
        SCOPED_TRACE(*reader ? reader : "--input-format qt");
        const auto p = hostrun::Mediahost(std::string("probe ") + reader + ShellQuote(in));
        const auto v = hostrun::Mediahost(std::string("convert --quiet ") + reader + ShellQuote(in) + " " +
                                          ShellQuote(dir.File("out.y4m")));
        if (!c.cut) {
            EXPECT_EQ(p.err.find("movie header"), std::string::npos) << p.err;
            EXPECT_EQ(v.err.find("movie header"), std::string::npos) << v.err;
            continue;
        }
        for (const hostrun::Result &r : {p, v}) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "mediahost: " + in + ": " + kHeaderCut + "\n");
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(scratch::ListDir(dir.path()), std::vector<std::string>{"in.mp4"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutHeader,
    testing::Values(
        // The recipe: 100 and 300 bytes of a 1 s H.264 file, header first.
        HeaderCase{"At100Bytes", HeaderFirst, [](const auto &) { return size_t(100); }, true},
        HeaderCase{"At300Bytes", HeaderFirst, [](const auto &) { return size_t(300); }, true},
        HeaderCase{"InsideTheFirstBox", HeaderFirst, [](const auto &) { return size_t(10); }, true},
        HeaderCase{"OneByteShortOfTheHeader", HeaderFirst,
                   [](const auto &b) { return MovieHeaderEnd(b) - 1; }, true},
        // Header last: a cut anywhere before its end.
        HeaderCase{"InTheSamplesBeforeTheHeader", HeaderLast,
                   [](const auto &b) { return b.size() / 2; }, true},
        HeaderCase{"InsideTheHeaderAtTheEnd", HeaderLast, [](const auto &b) { return b.size() - 50; },
                   true},
        // The whole header is there: not this line.
        HeaderCase{"JustAfterTheHeader", HeaderFirst, [](const auto &b) { return MovieHeaderEnd(b); },
                   false},
        HeaderCase{"WholeFile", HeaderLast, [](const auto &b) { return b.size(); }, false}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// A box of 64-bit size that claims more than the file holds, before any
// movie header, is a cut too; bytes that are no boxes are no movie.
TEST(CutHeaderBoxes, SixtyFourBitSizesAndFilesOfNoBoxes) {
    scratch::Folder dir("cut_header_boxes");
    const std::vector<uint8_t> ftyp = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0};
    std::vector<uint8_t> large = ftyp;
    const std::vector<uint8_t> mdat = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 2, 0, 0, 0, 0};
    large.insert(large.end(), mdat.begin(), mdat.end());
    large.resize(large.size() + 4096, 0x55);
    const std::vector<uint8_t> noBoxes(4096, 0x55);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *says;
    };
    for (const Case &c : {Case{"64-bit mdat of 8 GiB", large, kHeaderCut},
                          Case{"no boxes", noBoxes, "not a movie"}}) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.File("in.mov");
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(c.bytes.data()),
                                                  std::streamsize(c.bytes.size()));
        const auto r = hostrun::Mediahost("probe " + ShellQuote(in));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
