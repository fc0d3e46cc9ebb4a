// Repairs without a reference: what the media data says of itself is
// repaired (H.264 carrying its parameter sets, Motion JPEG with sound in
// between), guesses are said to be guesses, and the rest is refused with
// the line that a reference file is needed.
#include "repair_fixtures.h"

#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Matches `text` as a substring of a single note, so it may be a fragment: "guess" also finds "a
// guess". With no notes the answer is false, which an EXPECT_FALSE on it would accept.
bool Says(const qtml::repair::RepairResult &r, const std::string &text) {
    return std::any_of(r.report.notes.begin(), r.report.notes.end(),
                       [&](const std::string &n) { return n.find(text) != std::string::npos; });
}

// Pairs each packet's byte position with its size, in the order `Packets` lists them. Two equal
// lists mean that both indexes point at the same bytes in the same order, which equal pictures
// alone would not prove.
std::vector<std::pair<int64_t, int64_t>> Placements(const std::string &path) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const repairtest::Packet &p : repairtest::Packets(path)) out.push_back({p.pos, p.size});
    return out;
}

// `repeat-headers=1` makes x264 write the parameter sets into the stream before each keyframe, and
// `-g 15` puts keyframes at most 15 pictures apart, so at least four among these 60. `-bf 2`
// allows B-frames, so the order of decoding can differ from the order of showing.
repairtest::Recording Headers() {
    return repairtest::MakeRecording("self_h264_headers", "-f lavfi -i testsrc2=size=160x120:rate=30 -t 2",
                                     "-f lavfi -i mandelbrot=size=160x120:rate=30 -t 1",
                                     "-c:v libx264 -bf 2 -g 15 -pix_fmt yuv420p -x264-params repeat-headers=1");
}

struct RateCase {
    const char *name;
    // A fraction, copied unchanged into the hints: 30000 over 1001 is about 29.97 pictures a
    // second.
    uint32_t num, den;       // --rate, 0 when not given
    const char *rate;        // r_frame_rate of the repair
    bool guessed;            // said to be a guess
};

class HeadersInTheStream : public ::testing::TestWithParam<RateCase> {};

TEST_P(HeadersInTheStream, RepairedWhole) {
    const RateCase &c = GetParam();
    const repairtest::Recording rec = Headers();
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    qtml::repair::StreamHints hints;
    hints.rateNum = c.num;
    hints.rateDen = c.den;
    const qtml::repair::RepairResult r = repairtest::Repair(broken, "", dir + "/fixed.mov", hints);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.report.skipped.empty());
    // Compares positions as well as sizes, so the media data must sit at the same offsets in the
    // repaired file as in the recording.
    EXPECT_EQ(Placements(dir + "/fixed.mov"), Placements(rec.original));
    EXPECT_EQ(ffref::FrameChecksums(dir + "/fixed.mov"), ffref::FrameChecksums(rec.original));
    EXPECT_EQ(ffref::Probe(dir + "/fixed.mov", "v:0")["r_frame_rate"], c.rate);
    // An equality, so a false `guessed` demands that the note is absent. Both cases expect that: a
    // rate read from the stream counts as known, just like one given.
    EXPECT_EQ(Says(r, "a guess"), c.guessed);
}

// The recording runs at 30, so the second case shows that a given rate wins over the stream's own,
// while packets and pictures must still match. The lambda turns `name` into the test's suffix, so
// names must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Rates, HeadersInTheStream,
                         ::testing::Values(RateCase{"from_the_stream", 0, 0, "30/1", false},
                                           RateCase{"given", 30000, 1001, "30000/1001", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each Motion JPEG picture is a complete JPEG with its own markers, but PCM is bare samples:
// nothing in it states format, channels or rate, so those have to be guessed.
TEST(WithoutReference, MotionJpegAndSoundBetween) {
    const repairtest::Recording rec = repairtest::MakeRecording(
        "self_mjpeg_sowt",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2",
        "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i sine=frequency=220:sample_rate=48000 -t 1",
        "-c:v mjpeg -c:a pcm_s16le");
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    const qtml::repair::RepairResult r = repairtest::Repair(broken, "", dir + "/fixed.mov");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.report.skipped.empty());
    EXPECT_EQ(ffref::FrameChecksums(dir + "/fixed.mov", "-map 0:v"), ffref::FrameChecksums(rec.original, "-map 0:v"));
    // Raw samples do not show their rate or channel count, so the note checked next pins those
    // down: ffmpeg's sine source is mono, here at 48000 Hz.
    EXPECT_EQ(ffref::Decode(dir + "/fixed.mov", "a:0", "s16le"), ffref::Decode(rec.original, "a:0", "s16le"))
        << "the sound's bytes, read in the layout guessed";
    EXPECT_TRUE(Says(r, "sound: s16le, 1 channel, 48000 Hz: a guess")) << "the layout is said to be a guess";
    EXPECT_TRUE(Says(r, "frame rate 25 fps: a guess"));
    // 'sowt' is QuickTime's tag for little-endian 16-bit PCM; 'twos' is the big-endian one.
    EXPECT_EQ(ffref::Probe(dir + "/fixed.mov", "a:0")["codec_tag_string"], "sowt");
}

TEST(WithoutReference, SoundLayoutGivenIsNoGuess) {
    const repairtest::Recording rec = repairtest::MakeRecording(
        "self_mjpeg_twos",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=32000 -t 2",
        "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i sine=frequency=220:sample_rate=32000 -t 1",
        "-c:v mjpeg -c:a pcm_s16be -ac 2");
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    qtml::repair::StreamHints hints;
    std::string why;
    // The text reads format, rate, channels, and agrees with the recording's `pcm_s16be`,
    // `sample_rate=32000` and `-ac 2`.
    ASSERT_TRUE(qtml::repair::ParseAudioFormat("s16be:32000:2", &hints.audio, &why)) << why;
    // The parser is handed only `hints.audio`, so it cannot set this flag; the caller has to.
    hints.audioGiven = true;
    // The picture rate must be given too: for Motion JPEG it is otherwise noted as a guess, as in
    // the test above, and the check for no "guess" in any note would fail.
    hints.rateNum = 25, hints.rateDen = 1;
    const qtml::repair::RepairResult r = repairtest::Repair(broken, "", dir + "/fixed.mov", hints);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(Says(r, "guess"));
    // Both sides are decoded from big-endian storage to s16le, so a repair that labelled the byte
    // order wrongly would give different samples.
    EXPECT_EQ(ffref::Decode(dir + "/fixed.mov", "a:0", "s16le"), ffref::Decode(rec.original, "a:0", "s16le"));
    const auto sound = ffref::Probe(dir + "/fixed.mov", "a:0");
    EXPECT_EQ(sound.at("sample_rate"), "32000");
    EXPECT_EQ(sound.at("channels"), "2");
}

// Without `repeat-headers`, ffmpeg stores the H.264 parameter sets only in the movie's sample
// description, so they are lost with the index and the pictures cannot be decoded from the media
// data alone.
TEST(WithoutReference, ParameterSetsOnlyInTheIndexAreRefused) {
    const repairtest::Recording rec = repairtest::MakeRecording(
        "self_h264_plain", "-f lavfi -i testsrc2=size=160x120:rate=30 -t 1",
        "-f lavfi -i mandelbrot=size=160x120:rate=30 -t 1", "-c:v libx264 -pix_fmt yuv420p");
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    const qtml::repair::RepairResult r = repairtest::Repair(broken, "", dir + "/fixed.mov");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("a reference file is needed (--reference GOOD.mov"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
}

// AAC in a MOV is stored without ADTS headers, so its packets carry neither sync marks nor their
// configuration. The pictures still have their parameter sets, so the repair succeeds in part
// instead of being refused.
TEST(WithoutReference, CompressedSoundBetweenPicturesNeedsAReference) {
    const repairtest::Recording rec = repairtest::MakeRecording(
        "self_h264_headers_aac",
        "-f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2",
        "-f lavfi -i mandelbrot=size=160x120:rate=30 -f lavfi -i sine=frequency=220:sample_rate=48000 -t 1",
        "-c:v libx264 -pix_fmt yuv420p -x264-params repeat-headers=1 -c:a aac");
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    const qtml::repair::RepairResult r = repairtest::Repair(broken, "", dir + "/fixed.mov");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.report.tracks.size(), 1u) << "the pictures, and no sound made up";
    // Only the original needs `-map 0:v`: it also holds sound, while the repaired file has just
    // the one picture track.
    EXPECT_EQ(ffref::FrameChecksums(dir + "/fixed.mov"), ffref::FrameChecksums(rec.original, "-map 0:v"));
    EXPECT_TRUE(Says(r, "a reference file is needed for them"));
    // The opposite of the Motion JPEG test, where the sound gets a track and nothing may be
    // skipped.
    EXPECT_FALSE(r.report.skipped.empty()) << "the sound's bytes are reported as skipped";
}

}  // namespace
