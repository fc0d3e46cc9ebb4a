// Containers of sound alone (.aiff, .au, .flac, .mp3, .ogg, .oga) take the
// sound of a movie with pictures, as ffmpeg does, each with ffmpeg's
// default encoder: the sound decodes to what ffmpeg's own file of it
// decodes to, and no pictures are written.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Pictures with 16-bit sound, which every reader decodes the same.
std::string MovieWithPcm() {
    return MakeFixture("sound_only_pcm.mov",
                       "-f lavfi -i testsrc2=s=64x48:d=1 -f lavfi -i sine=f=330:d=1 -ac 2 "
                       "-c:v libx264 -c:a pcm_s16le");
}

// Pictures with AAC sound, which ffmpeg decodes to floating point.
std::string MovieWithAac() {
    return MakeFixture("sound_only_aac.mov",
                       "-f lavfi -i testsrc2=s=64x48:d=1 -f lavfi -i sine=f=330:d=1 "
                       "-c:v libx264 -c:a aac");
}

struct OutputCase {
    const char *extension;
    const char *codec;  // of the sound, as ffprobe names it
    friend void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.extension; }
};

class SoundOnlyOutput : public testing::TestWithParam<OutputCase> {
protected:
    scratch::Folder dir_{"sound_only"};
};

TEST_P(SoundOnlyOutput, HoldsTheSoundAsFfmpegsFileDoes) {
    const OutputCase &c = GetParam();
    const std::string in = MovieWithPcm();
    const std::string out = dir_.File(std::string("o.") + c.extension);
    const std::string reference = dir_.File(std::string("r.") + c.extension);
    for (const std::string reader : {"", " --input-format host"}) {
        SCOPED_TRACE(reader);
        const auto r = hostrun::Convert("--quiet -y" + reader, in, out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The sound only: ffmpeg would add Theora pictures to .ogg; here
        // no pictures leave the movie but raw ones.
        EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_type,codec_name"), std::string(c.codec) + ",audio");
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " + ShellQuote(in) + " " +
                                   ShellQuote(reference)),
                  0);
        EXPECT_NE(ffref::Ffprobe(reference, "stream=codec_type,codec_name").find(std::string(c.codec) + ",audio"),
                  std::string::npos)
            << "ffmpeg's own choice differs";
        const std::string expected = ffref::FfmpegBytes(reference, "-map 0:a -f s16le");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(ffref::FfmpegBytes(out, "-f s16le") == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, SoundOnlyOutput,
                         testing::Values(OutputCase{"aiff", "pcm_s16be"}, OutputCase{"au", "pcm_s16be"},
                                         OutputCase{"flac", "flac"}, OutputCase{"mp3", "mp3"},
                                         OutputCase{"ogg", "vorbis"}, OutputCase{"oga", "flac"}),
                         [](const testing::TestParamInfo<OutputCase> &info) {
                             return std::string(info.param.extension);
                         });

// Of AAC sound, ffmpeg's AIFF holds the 16-bit samples this tool reads. Its
// FLAC keeps 24 bits of the decoder's floating point; the module delivers
// 16-bit PCM, so this FLAC holds the sound of ffmpeg's AIFF and WAVE files.
TEST(SoundOnlyOfAac, AiffAndFlacHoldFfmpegsSixteenBitSound) {
    const std::string in = MovieWithAac();
    scratch::Folder dir("sound_only");
    const std::string expected = ffref::FfmpegBytes(in, "-map 0:a -f s16le");
    ASSERT_FALSE(expected.empty());
    for (const char *extension : {"aiff", "flac"}) {
        SCOPED_TRACE(extension);
        const std::string out = dir.File(std::string("o.") + extension);
        const auto r = hostrun::Convert("--quiet", in, out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ffref::FfmpegBytes(out, "-f s16le") == expected);
        const std::string reference = dir.File(std::string("r.") + extension);
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(in) + " " +
                                   ShellQuote(reference)),
                  0);
        EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_name"), ffref::Ffprobe(reference, "stream=codec_name"));
    }
}

}  // namespace
