// Conversions to movies that cannot be made: one clear line, exit 1, and
// nothing left behind or destroyed.
#include "ffmpeg_reference.h"
#include "mediahost_run.h"
#include "movie_checks.h"
#include "test_support.h"
#include "scratch_folders.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using testsupport::MakeFixture;

std::string Source() {
    return MakeFixture("m7-av-160x120.mkv",
                       "-f lavfi -i testsrc2=size=160x120:rate=25 "
                       "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100\" "
                       "-t 1 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

struct FailureCase {
    const char *name;
    const char *options;
    const char *size = nullptr;  // a one-picture source of this size instead
};

std::string SourceOfSize(const std::string &size) {
    return MakeFixture("m7-" + size + ".y4m", "-f lavfi -i testsrc2=size=" + size +
                                                  ":rate=25 -frames:v 1 -pix_fmt yuv420p");
}

// Cases print by name in test listings.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class WriteRefused : public testing::TestWithParam<FailureCase> {};

TEST_P(WriteRefused, OneLineExitOneAndNoFile) {
    scratch::Folder dir(std::string("refused-") + GetParam().name);
    const FailureCase &c = GetParam();
    const auto result = hostrun::Convert(std::string("--quiet --input-format host ") + c.options,
                                    c.size ? SourceOfSize(c.size) : Source(), dir.File("out.mov"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(hostrun::CountLines(result.err), 1) << result.err;
    // The module's own lines are part of that one line, never on stdout.
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    NotEncodableHere, WriteRefused,
    testing::Values(FailureCase{"svq3", "--vcodec svq3"},
                    FailureCase{"qdm2", "--acodec qdm2"},
                    // 160x120 is not a picture format of H.261 or H.263.
                    FailureCase{"h261", "--vcodec h261"}, FailureCase{"h263", "--vcodec h263"},
                    // Past the sizes the encoder codes (it used to abort at 3840x2160).
                    FailureCase{"svq1_2160p", "--vcodec svq1", "3840x2160"},
                    FailureCase{"svq1_4096_wide", "--vcodec svq1", "4096x16"},
                    FailureCase{"mp4v_8192_high", "--vcodec mp4v", "16x8192"},
                    FailureCase{"cinepak_not_4", "--vcodec cinepak", "158x120"}),
    [](const auto &info) { return std::string(info.param.name); });

// 96 kHz does not fit the 16.16 rate of a sound description.
TEST(WriteRefusedRate, SampleRatesOf65536HzAndMoreAreRefusedBeforeAnyFile) {
    const std::string in = MakeFixture("m7-96k.mkv",
                                       "-f lavfi -i testsrc2=size=64x48:rate=25 "
                                       "-f lavfi -i sine=frequency=1000:sample_rate=96000 "
                                       "-t 0.4 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    scratch::Folder dir("96k");
    const auto result = hostrun::Convert("--quiet --input-format host", in, dir.File("out.mov"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("96000"), std::string::npos) << result.err;
    EXPECT_EQ(hostrun::CountLines(result.err), 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

TEST(WriteExistingOutput, IsRefusedWithoutOverwriteAndNeverDestroyedByAFailure) {
    scratch::Folder dir("existing");
    const std::string out = dir.File("out.mov");
    const std::string before = "an earlier movie";
    movies::WriteBytes(out, before.data(), before.size());

    const auto refused = hostrun::Convert("--quiet --input-format host", Source(), out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(hostrun::CountLines(refused.err), 1) << refused.err;
    const auto failed = hostrun::Convert("--quiet -y --input-format host --vcodec svq3", Source(), out);
    EXPECT_EQ(failed.status, 1);

    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), before);
    EXPECT_EQ(scratch::ListDir(dir.path()), std::vector<std::string>{"out.mov"});

    const auto replaced = hostrun::Convert("--quiet -y --input-format host", Source(), out);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(ffref::ProbeStreams(out).size(), 2u);
}

}  // namespace
