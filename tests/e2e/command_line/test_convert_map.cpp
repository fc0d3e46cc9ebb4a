// mediahost convert chooses its streams as ffmpeg's -map does: the sound
// or pictures of the track asked for are ffmpeg's of that track; without
// -map the first track of each kind is converted and one line names those
// left; maps that would need two tracks of a kind are usage errors.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/renumbered_tracks.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

// The recipe of the issue: pictures and two sounds (440 Hz, then 880 Hz).
const char *const kVideoAndTwoSounds =
    "-f lavfi -i testsrc2=d=1 -f lavfi -i sine=d=1 -f lavfi -i sine=f=880:d=1 "
    "-map 0 -map 1 -map 2 -c:v libx264 -c:a aac";

std::string TwoVideos() {
    return MakeFixture("map_two_videos.mov",
                       "-f lavfi -i testsrc2=d=1 -f lavfi -i testsrc2=s=160x120:r=10:d=1 "
                       "-map 0 -map 1 -c:v libx264");
}

struct SoundCase {
    const char *name;
    const char *fixture;
    const char *extra;  // after the recipe's arguments
    const char *reader; // mediahost's input format option
    bool renumbered = false;  // its track IDs 1, 7, 4: a track is known by its place
    friend void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }
};

std::string Input(const SoundCase &c) {
    const std::string made = MakeFixture(c.fixture, std::string(kVideoAndTwoSounds) + c.extra);
    return c.renumbered ? testsupport::RenumberTracks(made, {1, 7, 4}, std::string("ids_") + c.fixture)
                        : made;
}

class MappedSound : public testing::TestWithParam<SoundCase> {
protected:
    scratch::Folder dir_{"map"};
};

// The WAVE file is ffmpeg's, byte for byte (ffmpeg's own, without the
// encoder's name that it writes into a LIST chunk unless told to be
// bit-exact).
TEST_P(MappedSound, SecondSoundIsFfmpegsWaveFile) {
    const SoundCase &c = GetParam();
    const std::string in = Input(c);
    const std::string out = dir_.File("o.wav"), reference = dir_.File("r.wav");
    const auto r = hostrun::Convert(std::string("--quiet ") + c.reader + " -map 0:a:1", in, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(in) +
                               " -map 0:a:1 -fflags +bitexact -f wav -c:a pcm_s16le " +
                               ShellQuote(reference)),
              0);
    const auto expected = testsupport::ReadFile(reference);
    ASSERT_GT(expected.size(), 44u);
    EXPECT_TRUE(testsupport::ReadFile(out) == expected);
}

// Without -map, the first sound, as ffmpeg takes it, and a line on the one
// left.
TEST_P(MappedSound, WithoutMapTheFirstAndALineOnTheOther) {
    const SoundCase &c = GetParam();
    const std::string in = Input(c);
    const std::string out = dir_.File("o.wav");
    const auto r = hostrun::Convert(std::string("--quiet ") + c.reader, in, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Track 3 (sound) is not converted: choose one with -map 0:a:N.\n");
    const std::string expected = ffref::FfmpegBytes(in, "-map 0:a:0 -f s16le");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ffref::FfmpegBytes(out, "-f s16le") == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Movies, MappedSound,
    testing::Values(SoundCase{"Mov", "map_vaa.mov", "", ""},
                    SoundCase{"Mkv", "map_vaa.mkv", "", ""},
                    SoundCase{"AacAndAc3", "map_vaa_ac3.mov", " -c:a:1 ac3", ""},
                    SoundCase{"TrackIdsNotInOrder", "map_vaa.mov", "", "", true},
                    SoundCase{"TrackIdsNotInOrderThroughTheHost", "map_vaa.mov", "", "--input-format host", true},
                    // The host's own reader takes the same maps.
                    SoundCase{"MovThroughTheHost", "map_vaa.mov", "", "--input-format host"},
                    SoundCase{"MkvThroughTheHost", "map_vaa.mkv", "", "--input-format host"}),
    [](const testing::TestParamInfo<SoundCase> &info) { return std::string(info.param.name); });

class MappedPictures : public testing::TestWithParam<const char *> {};

TEST_P(MappedPictures, SecondVideoTrackIsFfmpegsFrameForFrame) {
    const std::string reader = GetParam();
    const std::string in = TwoVideos();
    scratch::Folder dir("map");
    const std::string out = dir.File("o.y4m");
    const auto r = hostrun::Convert("--quiet -map 0:v:1 " + reader, in, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto expected = ffref::FrameChecksums(in, "-map 0:v:1 -pix_fmt yuv420p");
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(ffref::FrameChecksums(out), expected);
    // Without -map: the first, and a line on the second.
    const auto first = hostrun::Convert("--quiet -y " + reader, in, out);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "Track 2 (video) is not converted: choose one with -map 0:v:N.\n");
    EXPECT_EQ(ffref::FrameChecksums(out), ffref::FrameChecksums(in, "-map 0:v:0 -pix_fmt yuv420p"));
}

INSTANTIATE_TEST_SUITE_P(Readers, MappedPictures, testing::Values("", "--input-format host"));

// Maps the one-track-per-kind rule cannot honour, or that name nothing, are
// usage errors: exit 2, one line, nothing written. A map that names a
// stream that cannot be read fails (exit 1) saying why.
TEST(MapRefusals, OneLineAndNoOutput) {
    const std::string vaa = MakeFixture("map_vaa.mov", kVideoAndTwoSounds);
    const struct {
        const char *maps;
        int status;
        const char *line;
    } cases[] = {
        {"-map 0", 2, "mediahost: -map 0 takes 2 sound streams (0:1, 0:2), but one of each kind is "
                      "converted: choose one with -map 0:a:N\n"},
        {"-map 0:a:0 -map 0:2", 2, "mediahost: -map 0:a:0 and -map 0:2 take 2 sound streams (0:1, "
                                   "0:2), but one of each kind is converted: choose one with -map "
                                   "0:a:N\n"},
        {"-map 0:a:2", 2, "mediahost: -map 0:a:2: matches no stream of the input (it has 3)\n"},
        {"-map 1:a", 2, "mediahost: -map: there is one input, 0: '1:a' names input 1\n"},
        {"-map 0:a:x", 2, "mediahost: -map: '0:a:x': 'x' is not a stream number\n"},
    };
    scratch::Folder dir("map");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maps);
        const auto r = hostrun::Convert(std::string("--quiet ") + c.maps, vaa, dir.File("o.mov"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
    }
}

TEST(MapRefusals, AStreamNamedThatIsNotReadFails) {
    const std::string in = MakeFixture(
        "map_timecode.mov", "-f lavfi -i testsrc2=s=64x48:d=0.4 -f lavfi -i sine=d=0.4 "
                            "-c:v libx264 -c:a pcm_s16le -timecode 01:00:00:00");
    scratch::Folder dir("map");
    const auto r = hostrun::Convert("--quiet -map 0:d:0", in, dir.File("o.mov"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mediahost: " + in + ": stream 0:2 (id 3, -map 0:d:0) is not read: only "
                                          "pictures and sound are read\n");
    // Taken with the others, it is simply not converted.
    const auto all = hostrun::Convert("--quiet -map 0", in, dir.File("o.mov"));
    EXPECT_EQ(all.status, 0) << all.err;
}

// Cover art is never read as the movie's pictures: a conversion takes the
// sound alone, and a map that names the picture says why it is not read.
TEST(MapCoverArt, IsNeverReadAsPictures) {
    const std::string in = MakeFixture(
        "map_cover.m4a", "-f lavfi -i sine=r=22050:d=0.5 -f lavfi -i color=red:size=16x16:d=0.04 "
                         "-map 0 -map 1 -frames:v 1 -c:a aac -c:v mjpeg -disposition:v:0 attached_pic");
    scratch::Folder dir("map");
    const std::string out = dir.File("o.mkv");
    const auto r = hostrun::Convert("--quiet", in, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_type"), "audio");
    const std::string expected = ffref::FfmpegBytes(in, "-map 0:a -f s16le");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ffref::FfmpegBytes(out, "-map 0:a -f s16le") == expected);
    const auto pictures = hostrun::Convert("--quiet -map 0:v:0", in, dir.File("o.y4m"));
    EXPECT_EQ(pictures.status, 1);
    EXPECT_EQ(pictures.err, "mediahost: " + in + ": stream 0:1 (id 0, -map 0:v:0) is not read: cover art\n");
}

// -map 0 takes everything when there is one track of each kind; a negative
// map then leaves a kind out, as in ffmpeg.
TEST(MapEverything, OneTrackOfEachKind) {
    const std::string in = MakeFixture(
        "map_va.mov", "-f lavfi -i testsrc2=s=64x48:d=0.4 -f lavfi -i sine=d=0.4 -c:v libx264 "
                      "-c:a pcm_s16le");
    scratch::Folder dir("map");
    const std::string out = dir.File("o.mov");
    const auto all = hostrun::Convert("--quiet -map 0", in, out);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_type"), "video\naudio");
    const auto noSound = hostrun::Convert("--quiet -y -map 0 -map -0:a", in, out);
    ASSERT_EQ(noSound.status, 0) << noSound.err;
    EXPECT_EQ(ffref::Ffprobe(out, "stream=codec_type"), "video");
}

}  // namespace
