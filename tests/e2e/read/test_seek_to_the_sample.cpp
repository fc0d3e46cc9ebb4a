// -ss and -t land where ffmpeg's land: the same pictures, as many of them,
// and sound that starts on ffmpeg's sample, through both readers.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/comparing/signal_compare.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;

struct PictureCase {
    const char *name;
    const char *fixture;
    const char *fixtureArgs;
    const char *ss;  // ffmpeg's input option, and ours
    const char *t;   // ffmpeg's output option, and ours
};

void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

class SeekPictures : public testing::TestWithParam<std::tuple<PictureCase, const char *>> {};

TEST_P(SeekPictures, AreFfmpegsAndAsMany) {
    const PictureCase &c = std::get<0>(GetParam());
    const std::string reader = std::get<1>(GetParam());
    const std::string in = MakeFixture(c.fixture, c.fixtureArgs);
    scratch::Folder dir(std::string("seek-pictures-") + c.name + "-" + reader);
    const std::string ours = dir.File("ours.y4m"), theirs = dir.File("theirs.y4m");
    const auto run = hostrun::Convert(std::string("--quiet --input-format ") + reader + " -ss " + c.ss +
                                          " -t " + c.t,
                                      in, ours);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -ss " + std::string(c.ss) + " -i " +
                               ShellQuote(in) + " -t " + c.t + " " + ShellQuote(theirs)),
              0);
    const std::vector<std::string> theirPictures = ffref::FrameChecksums(theirs);
    ASSERT_FALSE(theirPictures.empty());
    EXPECT_EQ(ffref::FrameChecksums(ours), theirPictures);
}

// 25 fps pictures at 0.04 s steps: 2.5 s falls between two of them.
const char kSeekMp4[] =
    "-f lavfi -i testsrc2=size=160x120:rate=25:duration=8 -c:v libx264 -g 50 -bf 2 -pix_fmt yuv420p";
const char kSeekMp4WithSound[] =
    "-f lavfi -i testsrc2=size=160x120:rate=25:duration=8 -f lavfi -i sine=d=8 -c:v libx264 -g 50 "
    "-bf 2 -pix_fmt yuv420p -c:a aac";

INSTANTIATE_TEST_SUITE_P(
    Recipes, SeekPictures,
    testing::Combine(
        testing::Values(
            // A lone stream: ffmpeg starts at the first picture after 2.5 s,
            // half a frame in, and repeats nothing before it (74 pictures).
            PictureCase{"lone_video_between_frames", "seek-lone.mp4", kSeekMp4, "2.5", "3"},
            // With sound beside it, that picture also fills the frame at
            // 2.5 s (75 pictures).
            PictureCase{"video_with_sound_between_frames", "seek-with-sound.mp4", kSeekMp4WithSound,
                        "2.5", "3"},
            PictureCase{"lone_video_on_a_frame", "seek-lone.mp4", kSeekMp4, "2.52", "1"}),
        testing::Values("qt", "host")),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

struct SoundCase {
    const char *name;
    const char *fixture;
    const char *fixtureArgs;
    const char *ss;  // null: from the start
    const char *t;
};

void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }

class SeekSound : public testing::TestWithParam<std::tuple<SoundCase, const char *>> {};

// The PCM is ffmpeg's, sample for sample: it starts on ffmpeg's first sample
// and the decoder has come to the stream's sound by then.
TEST_P(SeekSound, IsFfmpegsFromItsFirstSample) {
    const SoundCase &c = std::get<0>(GetParam());
    const std::string reader = std::get<1>(GetParam());
    const std::string in = MakeFixture(c.fixture, c.fixtureArgs);
    scratch::Folder dir(std::string("seek-sound-") + c.name + "-" + reader);
    const std::string ours = dir.File("ours.wav"), theirs = dir.File("theirs.raw");
    const std::string start = c.ss ? std::string(" -ss ") + c.ss : "";
    const auto run = hostrun::Convert(std::string("--quiet --input-format ") + reader + start +
                                          " -t " + c.t,
                                      in, ours);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y" + start + " -i " + ShellQuote(in) +
                               " -t " + c.t + " -f s16le " + ShellQuote(theirs)),
              0);
    const std::vector<uint8_t> ourPcm = ffref::FfmpegOutput(ours, "-f s16le");
    const std::vector<uint8_t> theirPcm = testsupport::ReadFile(theirs);
    ASSERT_FALSE(theirPcm.empty());
    EXPECT_EQ(ourPcm.size(), theirPcm.size());
    EXPECT_EQ(compare::MaxSampleDifference(ourPcm, theirPcm), 0);
}

// Ten seconds of a tone whose pitch rises, so that a shift by any number of
// samples shows.
const std::string kSweep = "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*(220+50*t)*t):s=48000:d=10\" ";
const std::string kSweepVorbis = kSweep + "-c:a libvorbis";
const std::string kSweepOpus = kSweep + "-c:a libopus";

INSTANTIATE_TEST_SUITE_P(
    Recipes, SeekSound,
    testing::Combine(
        testing::Values(
            // Ogg's first Vorbis packet lies before the stream's zero; the
            // time after a restart counts from there as from the start.
            SoundCase{"vorbis_in_ogg", "seek-sweep.ogg", kSweepVorbis.c_str(), "3", "1"},
            SoundCase{"vorbis_in_ogg_between_packets", "seek-sweep.ogg", kSweepVorbis.c_str(), "1.37", "1"},
            // Opus needs sound before the time asked to give that time's.
            SoundCase{"opus_in_webm", "seek-sweep.webm", kSweepOpus.c_str(), "3", "1"},
            SoundCase{"opus_in_webm_between_packets", "seek-sweep.webm", kSweepOpus.c_str(), "7.51", "1"},
            // ffmpeg's seek there passes over the packet before the stream's
            // zero, and its decoder then leaves the priming out of the next.
            SoundCase{"opus_in_webm_near_the_start", "seek-sweep.webm", kSweepOpus.c_str(), "0.5", "1"},
            // Matroska's millisecond times: ffmpeg times each packet's sound
            // from them, its times jumping by a few samples now and then, and
            // -t lasts from the first sample kept; the output's length varies.
            SoundCase{"vorbis_in_matroska", "seek-sweep.mkv", kSweepVorbis.c_str(), "3", "1"},
            SoundCase{"vorbis_in_matroska_from_a_cue", "seek-sweep.mkv", kSweepVorbis.c_str(), "8.9", "1"},
            // The sound begins 3 ms in, with the second packet: ffmpeg's -t
            // stops after the packet that reaches the second.
            SoundCase{"vorbis_in_matroska_length_only", "seek-sweep.mkv", kSweepVorbis.c_str(), nullptr,
                      "1"}),
        testing::Values("qt", "host")),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

// Vorbis in MP4: ffmpeg's seek lands on the packet that holds the time,
// whose sound its decoder never gives (Vorbis overlaps each packet with the
// one before), so that its output begins with the next packet, up to a
// packet after the time asked, and -t keeps that packet whole. The host's
// reader, on the same libraries, gives ffmpeg's output; the module restarts
// early enough to give the sound from the sample asked on, which is the
// whole file's decode from there.
TEST(SeekSoundInMp4, VorbisStartsOnTheSampleAskedThroughQtAndOnFfmpegsThroughHost) {
    const std::string in = MakeFixture("seek-sweep.mp4", kSweepVorbis);
    scratch::Folder dir("seek-sound-vorbis-mp4");
    const std::vector<uint8_t> whole = ffref::FfmpegOutput(in, "-f s16le");
    for (const char *ss : {"3", "1.37"}) {
        SCOPED_TRACE(ss);
        const std::string theirs = dir.File(std::string("theirs-") + ss + ".raw");
        const std::string hostOut = dir.File(std::string("host-") + ss + ".wav");
        const std::string qtOut = dir.File(std::string("qt-") + ss + ".wav");
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -ss " + std::string(ss) + " -i " +
                                   ShellQuote(in) + " -t 1 -f s16le " + ShellQuote(theirs)),
                  0);
        const auto host = hostrun::Convert(std::string("--quiet --input-format host -ss ") + ss + " -t 1",
                                           in, hostOut);
        ASSERT_EQ(host.status, 0) << host.err;
        EXPECT_TRUE(ffref::FfmpegOutput(hostOut, "-f s16le") == testsupport::ReadFile(theirs));

        const auto qt =
            hostrun::Convert(std::string("--quiet --input-format qt -ss ") + ss + " -t 1", in, qtOut);
        ASSERT_EQ(qt.status, 0) << qt.err;
        const size_t first = size_t(std::stod(ss) * 48000 + 0.5) * 2, length = 48000 * 2;
        ASSERT_GE(whole.size(), first + length);
        const std::vector<uint8_t> asked(whole.begin() + long(first), whole.begin() + long(first + length));
        const std::vector<uint8_t> ours = ffref::FfmpegOutput(qtOut, "-f s16le");
        EXPECT_EQ(ours.size(), asked.size());
        EXPECT_EQ(compare::MaxSampleDifference(ours, asked), 0);
    }
}

}  // namespace
