// Uncompressed movies give back the source byte for byte: 'y420' pictures
// (read back through mediahost) and 'twos' / 'sowt' sound.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

namespace {

using testsupport::MakeFixture;
using testsupport::Run;
using testsupport::ShellQuote;

// The two channels carry different tones, 440 and 660 Hz, so swapped channels can't compare equal.
// The timing tests name the same fixture with the same ffmpeg options: keep the two alike.
std::string Source() {
    return MakeFixture("write-av-160x120.mkv",
                       "-f lavfi -i testsrc2=size=160x120:rate=25 "
                       "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100\" "
                       "-t 1 -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

// The stored 'y420' samples as they are in the file (ffmpeg copies them
// without decoding, as it has no decoder for the format).
std::vector<uint8_t> StoredPictures(const std::string &movie) {
    const std::string out = movie + ".y420";
    // An ASSERT needs a function returning void, so a failing ffmpeg is only recorded here and the
    // read below still runs.
    EXPECT_EQ(Run("ffmpeg -nostdin -v error -y -i " + ShellQuote(movie) +
                  " -map 0:v:0 -c copy -f data " + ShellQuote(out) + " 2>&1"),
              0);
    return testsupport::ReadFile(out);
}

class WriteRoundTrip : public testing::TestWithParam<const char *> {};

TEST_P(WriteRoundTrip, PicturesAndSoundComeBackByteForByte) {
    const std::string acodec = GetParam();
    const std::string in = Source();
    scratch::Folder dir("roundtrip-" + acodec);
    const std::string movie = dir.File("y420.mov");
    const auto written = hostrun::Convert("--quiet --input-format host --vcodec y420 --acodec " + acodec,
                                     in, movie);
    ASSERT_EQ(written.status, 0) << written.out << written.err;

    const auto sourcePictures = ffref::DecodeVideo(in);
    const auto sourceSound = ffref::DecodeAudio(in);
    // 28800 bytes a 4:2:0 picture times 25 pictures is 720000. The fixed size also keeps the
    // comparisons below from passing on two empty results.
    ASSERT_EQ(sourcePictures.size(), size_t(160 * 120 * 3 / 2 * 25));
    EXPECT_TRUE(StoredPictures(movie) == sourcePictures);
    // Sound is compared decoded, not as stored: 'twos' holds its samples big-endian, while the
    // source's pcm_s16le is little-endian.
    EXPECT_TRUE(ffref::DecodeAudio(movie) == sourceSound);

    // Back through the module's own reader.
    const auto pictures = hostrun::Convert("--quiet --no-audio", movie, dir.File("back.y4m"));
    ASSERT_EQ(pictures.status, 0) << pictures.out << pictures.err;
    EXPECT_TRUE(ffref::DecodeVideo(dir.File("back.y4m")) == sourcePictures);
    // Pictures and sound come back in two conversions, since a y4m file holds pictures only and a
    // wav file sound only.
    const auto sound = hostrun::Convert("--quiet --no-video", movie, dir.File("back.wav"));
    ASSERT_EQ(sound.status, 0) << sound.out << sound.err;
    EXPECT_TRUE(ffref::DecodeAudio(dir.File("back.wav")) == sourceSound);
}

// The codec's name doubles as the test's name, so a value added here may hold only characters
// GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Pcm, WriteRoundTrip, testing::Values("twos", "sowt"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
