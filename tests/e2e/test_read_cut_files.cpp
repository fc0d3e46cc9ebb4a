// Movies cut short, read through the format "qt": a download that stopped
// (its sample tables promise more than the file holds) is described as
// ffprobe describes it; converting it fails with one line and leaves no
// output; a file cut while it is being read fails the same way instead of
// ending early as if complete.
#include "test_support.h"
#include "mediahost_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

// A copy of the first `share` of `path`'s bytes.
std::string FirstPart(const std::string &path, const std::string &name, double share) {
    const std::vector<uint8_t> bytes = testsupport::ReadFile(path);
    const std::string cut = FixturePath(name);
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(double(bytes.size()) * share));
    return cut;
}

std::string Ffprobe(const std::string &path, const std::string &entries) {
    std::string out;
    testsupport::Run("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 " +
                         ShellQuote(path),
                     &out);
    return out;
}

bool SaysCutShort(const hostrun::Result &r) {
    return r.status == 1 && r.err.rfind("mediahost: ", 0) == 0 &&
           std::count(r.err.begin(), r.err.end(), '\n') == 1 &&
           r.err.find("the file is cut short") != std::string::npos;
}

// Sample tables first, then the samples: cut at half, the header survives.
// Each test cuts its own copy (`name`), since tests run in parallel.
std::string CutDownload(const std::string &name) {
    const std::string whole = MakeFixture(
        "cut_whole_faststart.mov",
        "-f lavfi -i testsrc2=size=64x48:rate=25:duration=4 -f lavfi -i sine=r=8000:d=4 "
        "-c:v mpeg4 -c:a pcm_s16le -metadata title=Halfway -movflags +faststart");
    return FirstPart(whole, name, 0.5);
}

TEST(CutDownload, IsDescribedAsFfprobeDescribesIt) {
    const std::string in = CutDownload("cut_download_probed.mov");
    const auto r = hostrun::Mediahost("probe --json " + ShellQuote(in));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"title\": \"Halfway\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"codec_type\": \"video\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"codec_type\": \"audio\""), std::string::npos) << r.out;
    // The duration the header gives, as ffprobe reports it.
    const double expected = std::stod(Ffprobe(in, "format=duration"));
    const size_t at = r.out.find("\"duration\": \"");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(at + 13)), expected, 0.04);
}

struct CutOutputCase {
    const char *name;
    const char *out;
};

void PrintTo(const CutOutputCase &c, std::ostream *os) { *os << c.name; }

class CutDownloadConverted : public ::testing::TestWithParam<CutOutputCase> {};

TEST_P(CutDownloadConverted, FailsWithOneLineAndLeavesNothing) {
    const std::string in = CutDownload(std::string("cut_download_for_") + GetParam().name + ".mov");
    const std::string out = FixturePath(std::string("cut_download_out_") + GetParam().out);
    unlink(out.c_str());
    const auto r = hostrun::Mediahost("convert --quiet -y " + ShellQuote(in) + " " + ShellQuote(out));
    EXPECT_TRUE(SaysCutShort(r)) << r.status << " " << r.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a partial output was left";
}

INSTANTIATE_TEST_SUITE_P(Outputs, CutDownloadConverted,
                         testing::Values(CutOutputCase{"pictures", "o.y4m"},
                                         CutOutputCase{"sound", "o.wav"},
                                         CutOutputCase{"movie", "o.mov"}),
                         [](const testing::TestParamInfo<CutOutputCase> &info) {
                             return std::string(info.param.name);
                         });

struct CutWhileReadingCase {
    const char *name;
    const char *fixture;
    const char *args;
};

void PrintTo(const CutWhileReadingCase &c, std::ostream *os) { *os << c.name; }

class CutWhileReading : public ::testing::TestWithParam<CutWhileReadingCase> {};

// The conversion writes to a pipe whose reader, after the first pictures,
// cuts the input file to half its length and then reads on: mediahost is
// then still reading the first half and meets the cut later.
TEST_P(CutWhileReading, FailsInsteadOfEndingEarly) {
    const CutWhileReadingCase &c = GetParam();
    const std::string whole = MakeFixture(c.fixture, c.args);
    const std::string in = FixturePath(std::string("cut_while_reading_") + c.fixture);
    const std::vector<uint8_t> bytes = testsupport::ReadFile(whole);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    const std::string err = in + ".stderr";
    const std::string script =
        ShellQuote(testsupport::BinPath("mediahost")) + " convert --quiet " + ShellQuote(in) +
        " -f y4m - 2>" + ShellQuote(err) + " | { head -c 150000 >/dev/null; truncate -s " +
        std::to_string(bytes.size() / 2) + " " + ShellQuote(in) + "; cat >/dev/null; }; exit ${PIPESTATUS[0]}";
    hostrun::Result r;
    r.status = testsupport::Run("bash -c " + ShellQuote(script));
    const std::vector<uint8_t> text = testsupport::ReadFile(err);
    r.err.assign(text.begin(), text.end());
    unlink(err.c_str());
    EXPECT_TRUE(SaysCutShort(r)) << r.status << " " << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, CutWhileReading,
    testing::Values(
        CutWhileReadingCase{"quicktime", "cut_live.mov",
                            "-f lavfi -i testsrc2=size=64x48:rate=25:duration=12 -f lavfi -i sine=r=8000:d=12 "
                            "-c:v mpeg4 -c:a pcm_s16le"},
        CutWhileReadingCase{"matroska", "cut_live.mkv",
                            "-f lavfi -i testsrc2=size=64x48:rate=25:duration=12 -f lavfi -i sine=r=8000:d=12 "
                            "-c:v libx264 -preset ultrafast -c:a aac"}),
    [](const testing::TestParamInfo<CutWhileReadingCase> &info) { return std::string(info.param.name); });

}  // namespace
