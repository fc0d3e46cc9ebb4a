// Conversions to movies that cannot be made: one clear line, exit 1, and
// nothing left behind or destroyed.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>
#include <cstring>
#include <ostream>

namespace {

using testsupport::MakeFixture;

// Gives one second of 160x120 pictures with two-channel sound. Other code here leans on both
// facts: the h261 and h263 messages quote "160x120", the overwrite test needs a size H.261 cannot
// take, and its last check counts two streams.
std::string Source() {
    return MakeFixture("write-av-160x120.mkv",
                       "-f lavfi -i testsrc2=size=160x120:rate=25 "
                       "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100\" "
                       "-t 1 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

// One refused conversion. The name does double duty as part of the scratch folder's name and as
// the gtest parameter name, so it must be unique and hold only letters, digits and underscores.
struct FailureCase {
    const char *name;
    const char *options;
    // Besides WIDTHxHEIGHT this takes the two sound forms SourceOfSize knows, a rate such as
    // "50000Hz" or "6ch"; those sources have no pictures.
    const char *size;     // a one-picture source of this size instead; null: 160x120 with sound
    // Compared as a whole, without the final newline, so a change of wording in the program has to
    // be made here too.
    const char *message;  // the line after "mediahost: OUT: ": the rule refused
};

// Picks the kind of source from the form of the text: a rate ending in "Hz" gives a mono WAVE
// file, "6ch" a six-channel one, and anything else is handed to testsrc2 as a picture size, giving
// a single silent frame.
std::string SourceOfSize(const std::string &size) {
    // The length test comes first because size() - 2 would wrap around on a shorter text. For
    // "50000Hz" the last two characters match, and the remaining "50000" becomes the sample rate.
    if (size.size() > 2 && size.compare(size.size() - 2, 2, "Hz") == 0)
        return MakeFixture("write-" + size + ".wav", "-f lavfi -i sine=frequency=440:sample_rate=" +
                                                      size.substr(0, size.size() - 2) +
                                                      " -t 0.2 -c:a pcm_s16le");
    // The one sine channel is copied into all six of 5.1. Its 22050 Hz lies within qdm2's 8000 to
    // 48000, so only the channel count can be what is refused.
    if (size == "6ch")
        return MakeFixture("write-6ch.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 0.2 "
                                         "-af \"pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0\" "
                                         "-c:a pcm_s16le");
    return MakeFixture("write-" + size + ".y4m", "-f lavfi -i testsrc2=size=" + size +
                                                  ":rate=25 -frames:v 1 -pix_fmt yuv420p");
}

// Cases print by name in test listings.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class WriteRefused : public testing::TestWithParam<FailureCase> {};

TEST_P(WriteRefused, OneLineExitOneAndNoFile) {
    scratch::Folder dir(std::string("refused-") + GetParam().name);
    const FailureCase &c = GetParam();
    // A null size selects the movie with sound; otherwise the source has pictures or sound alone,
    // whichever the case is about.
    const auto result = hostrun::Convert(std::string("--quiet --input-format host ") + c.options,
                                    c.size ? SourceOfSize(c.size) : Source(), dir.File("out.mov"));
    EXPECT_EQ(result.status, 1);
    // Equality over all of stderr, newline included, is what proves there is just one line; a
    // further warning would fail the case.
    EXPECT_EQ(result.err, "mediahost: " + dir.File("out.mov") + ": " + c.message + "\n");
    // The module's own lines are part of that one line, never on stdout.
    EXPECT_EQ(result.out, "");
    // The whole folder is listed rather than out.mov looked up, so a leftover under another name
    // fails as well.
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

// Each source should break only the rule its message names. 3840x2160 is 240 x 135 = 32400 blocks,
// over 29824 with both sides under 4095, while 4096x16 is a mere 256 blocks and fails by its width
// alone.
INSTANTIATE_TEST_SUITE_P(
    NotEncodableHere, WriteRefused,
    testing::Values(
        // The rules of the compressors, said before anything is written.
        FailureCase{"h261", "--vcodec h261", nullptr,
                    "h261 takes 176x144 or 352x288, not 160x120"},
        FailureCase{"h263", "--vcodec h263", nullptr,
                    "h263 takes 128x96, 176x144, 352x288, 704x576 or 1408x1152, not "
                    "160x120"},
        // Past the sizes the encoder codes (it used to abort at 3840x2160).
        FailureCase{"svq1_2160p", "--vcodec svq1", "3840x2160",
                    "svq1 takes pictures of up to 29824 blocks of 16x16 pixels, not 3840x2160 "
                    "(32400)"},
        FailureCase{"svq1_4096_wide", "--vcodec svq1", "4096x16",
                    "svq1 takes pictures of up to 4095 pixels a side, not 4096x16"},
        // Sorenson Video 3's sequence header holds 12-bit sides.
        FailureCase{"svq3_4096_wide", "--vcodec svq3", "4096x16",
                    "svq3 takes pictures of up to 4095 pixels a side, not 4096x16"},
        FailureCase{"svq3_4096_high", "--vcodec svq3", "16x4096",
                    "svq3 takes pictures of up to 4095 pixels a side, not 16x4096"},
        FailureCase{"mp4v_8192_high", "--vcodec mp4v", "16x8192",
                    "mp4v takes pictures of up to 8191 pixels a side, not 16x8192"},
        FailureCase{"cinepak_not_4", "--vcodec cinepak", "158x120",
                    "cinepak takes widths and heights that are multiples of 4, not 158x120"},
        FailureCase{"mac3_6ch", "--acodec mac3", "6ch", "mac3 takes 1 or 2 channels, not 6"},
        FailureCase{"mac6_6ch", "--acodec mac6", "6ch", "mac6 takes 1 or 2 channels, not 6"},
        FailureCase{"qdm2_6ch", "--acodec qdm2", "6ch", "qdm2 takes 1 or 2 channels, not 6"},
        FailureCase{"qdm2_50000", "--acodec qdm2", "50000Hz",
                    "qdm2 takes sample rates from 8000 to 48000 Hz, not 50000"},
        FailureCase{"qdm2_7999", "--acodec qdm2", "7999Hz",
                    "qdm2 takes sample rates from 8000 to 48000 Hz, not 7999"}),
    [](const auto &info) { return std::string(info.param.name); });

// The sizes at the edges of those rules are written: the rules are the
// compressors' own, neither stricter nor looser.
TEST(WriteAtTheRulesEdges, TheSizesTheRulesTakeAreWritten) {
    // 4094 and 8190 are the largest even sides below the limits of 4095 and 8191. 2560x1440 is 160
    // x 90 = 14400 blocks, within svq1's 29824, and 156 is 39 x 4 for cinepak.
    const std::pair<const char *, const char *> cases[] = {
        {"--vcodec h263", "128x96"},  {"--vcodec h263", "1408x1152"},
        {"--vcodec h261", "352x288"}, {"--vcodec svq1", "4094x16"},
        {"--vcodec svq3", "4094x16"},
        {"--vcodec svq1", "2560x1440"}, {"--vcodec mp4v", "16x8190"},
        {"--vcodec cinepak", "156x120"},
    };
    for (const auto &[options, size] : cases) {
        SCOPED_TRACE(std::string(options) + " " + size);
        scratch::Folder dir("edge");
        const auto result = hostrun::Convert(std::string("--quiet --input-format host ") + options,
                                             SourceOfSize(size), dir.File("out.mov"));
        EXPECT_EQ(result.status, 0) << result.err;
        // The probe separates the values with a comma, so "128x96" is turned into "128,96" before
        // comparing. The sources have no sound, which leaves one stream to report.
        EXPECT_EQ(ffref::Ffprobe(dir.File("out.mov"), "stream=width,height"),
                  std::string(size).replace(std::string(size).find('x'), 1, ","));
    }
}

// The rates and channel counts at the edges of QDesign Music 2's rules are
// written.
TEST(WriteAtTheRulesEdges, TheSoundTheRulesTakeIsWritten) {
    for (const char *rate : {"8000Hz", "48000Hz"}) {
        SCOPED_TRACE(rate);
        scratch::Folder dir("edge-sound");
        const auto result = hostrun::Convert("--quiet --input-format host --acodec qdm2",
                                             SourceOfSize(rate), dir.File("out.mov"));
        EXPECT_EQ(result.status, 0) << result.err;
        // Cutting the two letters of "Hz" leaves the number: "8000Hz" is expected back as
        // "QDM2,8000". This shows that the rate is stored unchanged, not merely accepted.
        EXPECT_EQ(ffref::Ffprobe(dir.File("out.mov"), "stream=codec_tag_string,sample_rate"),
                  std::string("QDM2,") + std::string(rate).substr(0, std::strlen(rate) - 2));
    }
}

// 96 kHz does not fit the 16.16 rate of a sound description.
TEST(WriteRefusedRate, SampleRatesOf65536HzAndMoreAreRefusedBeforeAnyFile) {
    // The integer half of a 16.16 number ends at 65535, so 96000 cannot be stored. No codec is
    // named in the options, as the limit belongs to the sound description and not to one
    // compressor.
    const std::string in = MakeFixture("write-96k.mkv",
                                       "-f lavfi -i testsrc2=size=64x48:rate=25 "
                                       "-f lavfi -i sine=frequency=1000:sample_rate=96000 "
                                       "-t 0.4 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
    scratch::Folder dir("96k");
    const auto result = hostrun::Convert("--quiet --input-format host", in, dir.File("out.mov"));
    EXPECT_EQ(result.status, 1);
    // Only the offending rate is looked for, which leaves the wording free, unlike the exact
    // messages of WriteRefused.
    EXPECT_NE(result.err.find("96000"), std::string::npos) << result.err;
    EXPECT_EQ(hostrun::CountLines(result.err), 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
}

// The steps share one output file and their order matters: both failures must come before the
// bytes are compared, and the successful overwrite must come last because it replaces them.
TEST(WriteExistingOutput, IsRefusedWithoutOverwriteAndNeverDestroyedByAFailure) {
    scratch::Folder dir("existing");
    const std::string out = dir.File("out.mov");
    const std::string before = "an earlier movie";
    // Plain text stands in for the earlier movie, so that any write to the file shows up in the
    // comparison below.
    movies::WriteBytes(out, before.data(), before.size());

    // Without -y the existing file is itself the reason to refuse; source and options are
    // otherwise those that succeed at the end.
    const auto refused = hostrun::Convert("--quiet --input-format host", Source(), out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(hostrun::CountLines(refused.err), 1) << refused.err;
    // 160x120 is not a picture format of H.261.
    const auto failed = hostrun::Convert("--quiet -y --input-format host --vcodec h261", Source(), out);
    EXPECT_EQ(failed.status, 1);

    // One comparison covers both attempts, the one refused for lack of -y and the one that was
    // allowed to overwrite but failed on the picture size.
    const auto kept = testsupport::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), before);
    // The single entry also rules out a temporary file left beside the output by either failure.
    EXPECT_EQ(scratch::ListDir(dir.path()), std::vector<std::string>{"out.mov"});

    const auto replaced = hostrun::Convert("--quiet -y --input-format host", Source(), out);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    // Two streams, the pictures and the sound of Source(), show that a real movie has taken the
    // place of the text.
    EXPECT_EQ(ffref::ProbeStreams(out).size(), 2u);
}

}  // namespace
