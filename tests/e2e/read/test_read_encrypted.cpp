// Encrypted tracks, read through "qt" without their key: each is left out
// with one line that says it is encrypted, instead of being decoded as
// noise; probe lists it as not read; a movie with nothing else fails (probe
// too) and leaves nothing.
#include "tests/common/fixtures/undecodable_movies.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::ShellQuote;

struct EncryptedCase {
    const char *name;
    std::string (*fixture)();
    const char *warnings;  // the lines on standard error, in track order
    std::vector<const char *> outputs;
};

void PrintTo(const EncryptedCase &c, std::ostream *os) { *os << c.name; }

class Encrypted : public testing::TestWithParam<EncryptedCase> {};

TEST_P(Encrypted, TracksAreLeftOutWithALineAndNothingIsWritten) {
    const EncryptedCase &c = GetParam();
    const std::string in = c.fixture();
    for (const char *name : c.outputs) {
        SCOPED_TRACE(name);
        scratch::Folder dir("encrypted");
        const auto r = hostrun::Mediahost("convert --quiet " + ShellQuote(in) + " " + ShellQuote(dir.File(name)));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.warnings, 0), 0u) << r.err;
        EXPECT_EQ(hostrun::CountLines(r.err), hostrun::CountLines(c.warnings) + 1) << r.err;
        EXPECT_EQ(r.err.rfind("\nmediahost: " + in + ": "), std::string(c.warnings).size() - 1) << r.err;
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty()) << "something was written";
    }
    const auto p = hostrun::Mediahost("probe " + ShellQuote(in));
    EXPECT_EQ(p.status, 1);  // nothing else is left
    EXPECT_EQ(p.err, c.warnings + ("mediahost: " + in + ": nothing in the movie can be read\n"));
    size_t listed = 0;
    for (size_t at = p.out.find("not read: encrypted"); at != std::string::npos;
         at = p.out.find("not read: encrypted", at + 1))
        ++listed;
    EXPECT_EQ(listed, size_t(hostrun::CountLines(c.warnings))) << p.out;
}

INSTANTIATE_TEST_SUITE_P(
    Movies, Encrypted,
    testing::Values(
        // The report's recipe: packed 4:2:2 pictures and PCM, both encrypted.
        EncryptedCase{"PicturesAndSound", undecodable::EncryptedMovie,
                      "Track 1 (video, format '2vuy') is encrypted: it is left out.\n"
                      "Track 2 (sound, format 'twos') is encrypted: it is left out.\n",
                      {"o.y4m", "o.wav", "o.mov"}},
        EncryptedCase{"H264Pictures", undecodable::EncryptedVideoMovie,
                      "Track 1 (video, format 'avc1') is encrypted: it is left out.\n", {"o.y4m"}},
        EncryptedCase{"AacSound", undecodable::EncryptedSoundMovie,
                      "Track 1 (sound, format 'mp4a') is encrypted: it is left out.\n", {"o.wav"}}),
    [](const testing::TestParamInfo<EncryptedCase> &info) { return std::string(info.param.name); });

}  // namespace
