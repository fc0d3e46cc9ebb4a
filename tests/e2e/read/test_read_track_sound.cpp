// Which sound track of a movie with several is read through the format "qt",
// and its PCM against ffmpeg's: joined recordings, priming, fast sound and
// sound from a start asked for.
#include "tests/e2e/read/track_movies.h"

#include <gtest/gtest.h>

namespace {

using namespace trackmovies;

// ---- Which sound is read, and its PCM against ffmpeg's decode of it.

struct SoundCase {
    std::string name;
    std::string (*make)();
    std::string map;  // the stream ffmpeg is to decode ("a:0")
    bool exact;       // byte for byte; else within one step

    friend void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }
};

class TrackSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(TrackSound, PcmIsFfmpegsDecodeOfTheChosenTrack) {
    const SoundCase &c = GetParam();
    const std::string in = c.make();
    const std::string out = FixturePath(c.name + "_trk_out.wav");
    std::string errors;
    ASSERT_EQ(Convert("--no-video", in, out, &errors), 0) << errors;
    const auto expected = ffref::FfmpegOutput(in, "-map 0:" + c.map + " -f s16le");
    const auto got = ffref::FfmpegOutput(out, "-f s16le");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ProbedSeconds(out, "a:0", "channels"), ProbedSeconds(in, c.map, "channels"));
    EXPECT_EQ(ProbedSeconds(out, "a:0", "sample_rate"), ProbedSeconds(in, c.map, "sample_rate"));
    ASSERT_EQ(got.size(), expected.size()) << "length differs from ffmpeg's";
    if (c.exact) {
        EXPECT_TRUE(got == expected) << "samples differ from ffmpeg's";
    } else {
        EXPECT_LE(compare::MaxSampleDifference(got, expected), 1) << "not aligned with ffmpeg's";
    }
    unlink(out.c_str());
}

std::string Opus() { return MakeFixture("trk_opus.mp4", kSine + "48000 -c:a libopus"); }
std::string Mp3InMov() { return MakeFixture("trk_mp3.mov", kSine + "44100 -c:a libmp3lame"); }
std::string AacInM4a() { return MakeFixture("trk_aac.m4a", kSine + "44100 -c:a aac"); }
std::string Alac() { return MakeFixture("trk_alac.mov", kSine + "44100 -c:a alac"); }
std::string Pcm() { return MakeFixture("trk_pcm.mov", kSine + "44100 -c:a pcm_s16le"); }
std::string Pcm96k() { return MakeFixture("trk_pcm96k.mov", kSine + "96000 -c:a pcm_s24le"); }
std::string Flac192k() {
    return MakeFixture("trk_flac192k.mp4", kSine + "192000 -c:a flac -strict -2");
}
// Matroska counts in milliseconds: 96 and 192 kHz are whole frames per tick,
// 88.2 kHz is not.
std::string Flac96kMkv() { return MakeFixture("trk_flac96k.mkv", kSine + "96000 -c:a flac"); }
std::string Flac88kMkv() { return MakeFixture("trk_flac88k.mkv", kSine + "88200 -c:a flac"); }
std::string Pcm192kMkv() {
    return MakeFixture("trk_pcm192k.mkv", kSine + "192000 -c:a pcm_s24le");
}
// Blocks of 1058 frames (just under 12 ms): on Matroska's whole milliseconds
// some last as many 88.2 kHz units as they hold and some one more. 3 s, so
// that the sound takes more than one fetch.
std::string Pcm88kRoundedBlocksMkv() {
    return MakeFixture("trk_pcm88k_blocks.mkv",
                       "-f lavfi -i sine=f=440:duration=3:r=88200:samples_per_frame=1058 "
                       "-c:a pcm_s16le");
}

// Two files joined end to end, the second's sound of another layout and
// rate: as in a broadcast that changes its sound on the way.
std::string Joined(const std::string &name, const std::string &first, const std::string &second) {
    const std::string a = MakeFixture("part1_" + name, first);
    const std::string b = MakeFixture("part2_" + name, second);
    const std::string path = FixturePath(name);
    EXPECT_EQ(testsupport::Run("cat " + ShellQuote(a) + " " + ShellQuote(b) + " > " + ShellQuote(path)), 0);
    return path;
}
std::string SoundChangesInTs() {
    return Joined("trk_sound_changes.ts", kSine + "48000 -c:a aac -ac 2",
                  kSine + "44100 -c:a aac -ac 1 -output_ts_offset 1");
}
std::string Mp3RatesJoined() {
    return Joined("trk_mp3_joined.mp3", kSine + "48000 -c:a libmp3lame -ac 2 -write_xing 0",
                  kSine + "44100 -c:a libmp3lame -ac 1 -write_xing 0 -id3v2_version 0");
}

INSTANTIATE_TEST_SUITE_P(
    Movies, TrackSound,
    ::testing::Values(SoundCase{"first_of_two", TwoSounds, "a:0", false},
                      SoundCase{"first_enabled_of_two", TwoSoundsFirstDisabled, "a:1", false},
                      SoundCase{"late_sound", LateSound, "a:0", false},
                      SoundCase{"edited_start", EditedStart, "a:0", false},
                      SoundCase{"gigahertz_clock", GigahertzClock, "a:0", true},
                      SoundCase{"opus", Opus, "a:0", false},
                      SoundCase{"mp3_in_mov", Mp3InMov, "a:0", false},
                      SoundCase{"aac_in_m4a", AacInM4a, "a:0", false},
                      SoundCase{"alac", Alac, "a:0", true},
                      SoundCase{"pcm", Pcm, "a:0", true},
                      SoundCase{"pcm_96k", Pcm96k, "a:0", true},
                      SoundCase{"flac_192k", Flac192k, "a:0", true},
                      SoundCase{"flac_96k_mkv", Flac96kMkv, "a:0", true},
                      SoundCase{"flac_88200_mkv", Flac88kMkv, "a:0", true},
                      SoundCase{"pcm_192k_mkv", Pcm192kMkv, "a:0", true},
                      SoundCase{"pcm_88200_mkv_rounded_blocks", Pcm88kRoundedBlocksMkv, "a:0",
                                true},
                      SoundCase{"sound_clock_past_32_bits", fastclock::FastSoundClockMovie, "a:0",
                                true},
                      SoundCase{"sound_changes_in_ts", SoundChangesInTs, "a:0", true},
                      SoundCase{"mp3_rates_joined", Mp3RatesJoined, "a:0", true}),
    [](const auto &info) { return info.param.name; });

// ---- Recordings joined end to end, whose times start again (or leap) where
// the second begins: ffmpeg mends such jumps in MPEG streams, and shows both
// recordings one after the other.

struct JoinedCase {
    std::string name, file, first, second;
    friend void PrintTo(const JoinedCase &c, std::ostream *os) { *os << c.name; }
};

class JoinedRecordings : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(JoinedRecordings, PlayOneAfterTheOtherAsInFfmpeg) {
    const JoinedCase &c = GetParam();
    const std::string in = Joined(c.file, c.first, c.second);
    const std::string reference = FixturePath(c.name + "_joined_ffmpeg.y4m");
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(reference)),
              0);
    const auto expected = ffref::FrameChecksums(reference);
    ASSERT_EQ(expected.size(), 50u);
    const auto pcm = ffref::FfmpegOutput(in, "-map 0:a:0 -f s16le");
    ASSERT_GT(pcm.size(), 48000u * 2 * 3 / 2);  // both recordings' sound
    const std::string out = FixturePath(c.name + "_joined_out.y4m");
    const std::string wav = FixturePath(c.name + "_joined_out.wav");
    // Through the module, and through the host's own reader.
    for (const std::string reader : {"", " --input-format host"}) {
        std::string errors;
        ASSERT_EQ(Convert("--no-audio" + reader, in, out, &errors), 0) << reader << errors;
        EXPECT_EQ(ffref::FrameChecksums(out), expected) << reader;
        ASSERT_EQ(Convert("--no-video" + reader, in, wav, &errors), 0) << reader << errors;
        EXPECT_TRUE(ffref::FfmpegOutput(wav, "-f s16le") == pcm) << reader;
    }
    unlink(out.c_str());
    unlink(wav.c_str());
    unlink(reference.c_str());
}

const std::string kRecording =
    "-f lavfi -i testsrc2=size=96x64:rate=25:duration=1 -f lavfi -i sine=r=48000:duration=1 "
    "-pix_fmt yuv420p -shortest ";
const std::string kOtherRecording =
    "-f lavfi -i testsrc=size=96x64:rate=25:duration=1 -f lavfi -i sine=f=660:r=48000:duration=1 "
    "-pix_fmt yuv420p -shortest ";

INSTANTIATE_TEST_SUITE_P(
    Movies, JoinedRecordings,
    ::testing::Values(
        JoinedCase{"ts_starts_again", "trk_joined_again.ts", kRecording + "-c:v libx264 -c:a aac",
                   kOtherRecording + "-c:v libx264 -c:a aac"},
        JoinedCase{"ts_leaps_ahead", "trk_joined_leap.ts", kRecording + "-c:v libx264 -c:a aac",
                   kOtherRecording + "-c:v libx264 -c:a aac -output_ts_offset 30"},
        JoinedCase{"ps_starts_again", "trk_joined_again.mpg",
                   kRecording + "-c:v mpeg2video -c:a mp2", kOtherRecording + "-c:v mpeg2video -c:a mp2"}),
    [](const auto &info) { return info.param.name; });

// ---- Sound from a start asked for: fast sound in Matroska, and sound whose
// media times pass 2^31 units (at 2.237 s in the fast-clock movie).

struct StartCase {
    std::string name;
    std::string (*make)();
    std::vector<std::string> starts;  // -ss values

    friend void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }
};

class SoundFromAStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(SoundFromAStart, PcmIsFfmpegsByteForByte) {
    const StartCase &c = GetParam();
    const std::string in = c.make();
    const std::string out = FixturePath(c.name + "_start_out.wav");
    for (const std::string &start : c.starts) {
        SCOPED_TRACE(start);
        std::string errors;
        ASSERT_EQ(Convert("-ss " + start, in, out, &errors), 0) << errors;
        std::string expected;
        ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -ss " + start + " -i " +
                                       ShellQuote(in) + " -f s16le -",
                                   &expected),
                  0);
        const std::string got = ffref::FfmpegBytes(out, "-f s16le");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "samples differ from ffmpeg's";
    }
    unlink(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Movies, SoundFromAStart,
    ::testing::Values(StartCase{"flac_88200_mkv", Flac88kMkv, {"0.3", "0.77"}},
                      StartCase{"pcm_192k_mkv", Pcm192kMkv, {"0.41"}},
                      StartCase{"sound_clock_past_32_bits", fastclock::FastSoundClockMovie,
                                {"1", "2.2", "2.5", "2.95"}}),
    [](const auto &info) { return info.param.name; });

}  // namespace
