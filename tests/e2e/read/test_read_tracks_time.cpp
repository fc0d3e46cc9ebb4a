// Movies with several tracks, late tracks, priming and fast sound, read
// through the format "qt" and compared with ffmpeg/ffprobe: which track is
// read, where each track sits in time, how long the movie is, and that the
// PCM is ffmpeg's in length and alignment.
#include "tests/common/fixtures/fast_clock_movies.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"
#include "tests/common/comparing/signal_compare.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;
using testsupport::FixturePath;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

int Convert(const std::string &options, const std::string &in, const std::string &out,
            std::string *errors) {
    const std::string errFile = out + ".stderr";
    const int status = testsupport::Run(testsupport::BinPath("mediahost") + " convert -y --quiet " +
                                        options + " " + ShellQuote(in) + " " + ShellQuote(out) +
                                        " 2>" + ShellQuote(errFile) + " >/dev/null");
    errors->clear();
    for (uint8_t c : testsupport::ReadFile(errFile)) *errors += char(c);
    unlink(errFile.c_str());
    return status;
}

json ProbeJson(const std::string &path) {
    std::string out;
    const int status = testsupport::Run(testsupport::BinPath("mediahost") +
                                            " probe --json --packets " + ShellQuote(path) +
                                            " 2>/dev/null",
                                        &out);
    EXPECT_EQ(status, 0) << out;
    const json parsed = json::parse(out, nullptr, false);
    return parsed.is_discarded() ? json::object() : parsed;
}

double Number(const json &value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return atof(value.get<std::string>().c_str());
    return NAN;
}

double ProbedSeconds(const std::string &path, const std::string &what, const std::string &key) {
    const auto values = ffref::Probe(path, what);
    const auto it = values.find(key);
    return it == values.end() ? NAN : atof(it->second.c_str());
}

// A 2 s H.264 + AAC movie the others are made from.
std::string BaseMovie() {
    return MakeFixture("trk_base.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 "
                       "-f lavfi -i sine=f=440:r=48000:duration=2 -c:v libx264 -preset ultrafast "
                       "-pix_fmt yuv420p -c:a aac -shortest");
}

std::string LateSound() {
    const std::string base = ShellQuote(BaseMovie());
    return MakeFixture("trk_late_sound.mov", "-i " + base + " -itsoffset 1 -i " + base +
                                                 " -map 0:v -map 1:a -c copy");
}

std::string LateVideo() {
    const std::string base = ShellQuote(BaseMovie());
    return MakeFixture("trk_late_video.mov", "-i " + base + " -itsoffset 1 -i " + base +
                                                 " -map 1:v -map 0:a -c copy");
}

// A 1 GHz video clock, with sound: past 2.1 s its times no longer fit 32 bits.
std::string GigahertzClock() {
    return MakeFixture("trk_gigahertz_clock.mov",
                       "-f lavfi -i testsrc=size=32x32:rate=10:duration=3 "
                       "-f lavfi -i sine=r=48000:duration=3 -c:v mpeg4 -c:a pcm_s16le "
                       "-video_track_timescale 1000000000");
}

// Cut by an edit list: the media before 0.5 s is in the file, not shown.
std::string EditedStart() {
    return MakeFixture("trk_edited_start.mov",
                       "-ss 0.5 -i " + ShellQuote(BaseMovie()) + " -c copy");
}

const char kTwoSounds[] =
    "-f lavfi -i sine=f=440:r=48000:duration=1 -map 0:a -map 0:a -c:a:0 ac3 -ac:a:0 6 "
    "-c:a:1 aac -ac:a:1 2";

std::string TwoSounds() { return MakeFixture("trk_two_sounds.mp4", kTwoSounds); }

std::string TwoSoundsFirstDisabled() {
    return MakeFixture("trk_two_sounds_first_off.mp4",
                       std::string(kTwoSounds) + " -disposition:a:0 0 -disposition:a:1 default");
}

std::string TwoVideos() {
    return MakeFixture("trk_two_videos.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
                       "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -map 0 -map 1 "
                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                       "-disposition:v:0 default -disposition:v:1 default");
}

std::string LateStart() {
    return MakeFixture("trk_late_start.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 "
                       "-preset ultrafast -pix_fmt yuv420p -output_ts_offset 10");
}

const char kOneLatePicture[] =
    "-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=2 "
    "-vf \"setpts='if(eq(N,29),45,N)/(30*TB)'\" -vsync vfr -c:v libx264 -pix_fmt yuv420p";

// Without B-frames each picture's duration reaches the next one.
std::string OneLatePicture() {
    return MakeFixture("trk_late_picture.mp4", std::string(kOneLatePicture) + " -preset ultrafast");
}

// With B-frames the pictures are stored out of order, and the one before the
// gap lasts one frame: the picture after the gap fills the last of it.
std::string OneLatePictureBFrames() {
    return MakeFixture("trk_late_picture_bframes.mp4", kOneLatePicture);
}

// Frames that start ever further apart on a millisecond clock; the first ones
// last less than half an output frame.
std::string FramesOffTheGrid() {
    return MakeFixture("trk_frames_off_grid.mov",
                       "-f lavfi -i testsrc=size=48x32:rate=20 -t 1 -vf settb=1/1000,"
                       "setpts=N*N*3+N*7 -fps_mode passthrough -enc_time_base 1/1000 -c:v mpeg4 "
                       "-video_track_timescale 1000");
}

// Every third frame left out, stored with B-frames.
std::string DroppedFramesBFrames() {
    return MakeFixture("trk_dropped_frames_bframes.mp4",
                       "-f lavfi -i testsrc=size=48x32:rate=30 -t 2 "
                       "-vf select='not(eq(mod(n\\,3)\\,1))' -fps_mode passthrough -c:v libx264 "
                       "-preset ultrafast -pix_fmt yuv420p -bf 2");
}

std::string BFramesWithoutEdits() {
    return MakeFixture("trk_bframes.mp4",
                       "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 "
                       "-pix_fmt yuv420p -bf 2 -use_editlist 0");
}

const std::string kSine = "-f lavfi -i sine=f=440:duration=1:r=";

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

// ---- Where each track starts, and how long the movie is.

struct TimeCase {
    std::string name;
    std::string (*make)();

    friend void PrintTo(const TimeCase &c, std::ostream *os) { *os << c.name; }
};

class TrackTimes : public ::testing::TestWithParam<TimeCase> {};

// One frame at 25 fps.
constexpr double kOneFrame = 0.04;

TEST_P(TrackTimes, StartsAndDurationAreFfprobes) {
    const std::string in = GetParam().make();
    const json probe = ProbeJson(in);
    ASSERT_TRUE(probe.contains("packets") && probe.contains("streams"));
    EXPECT_NEAR(Number(probe["format"]["duration"]), ProbedSeconds(in, "format", "duration"),
                kOneFrame);
    // The one stream of each kind that is read: the first enabled one that
    // can be, else the first that can be.
    std::map<std::string, int> read;
    for (const bool enabledOnly : {true, false})
        for (const json &stream : probe["streams"])
            if (!stream.contains("not_read") && (!enabledOnly || stream["disposition"]["default"] == 1))
                read.emplace(stream["codec_type"].get<std::string>(), int(Number(stream["index"])));
    int videos = 0, sounds = 0;
    for (const json &stream : probe["streams"]) {
        const int index = int(Number(stream["index"]));
        // Every track is a stream: the nth of its kind is ffprobe's too.
        const std::string kind = stream["codec_type"] == "video" ? "v:" + std::to_string(videos++)
                                                                 : "a:" + std::to_string(sounds++);
        double first = NAN;
        for (const json &p : probe["packets"])
            if (int(Number(p["stream_index"])) == index && !(Number(p["pts_time"]) >= first))
                first = Number(p["pts_time"]);
        // Packets come of that stream of each kind, and of no other.
        const auto chosen = read.find(stream["codec_type"].get<std::string>());
        const bool isRead = chosen != read.end() && chosen->second == index;
        EXPECT_EQ(!std::isnan(first), isRead) << kind << (isRead ? " delivers nothing" : " is read too");
        if (isRead) {
            EXPECT_NEAR(first, ProbedSeconds(in, kind, "start_time"), kOneFrame)
                << kind << " starts elsewhere than ffprobe says";
        }
        // The stream's start is the one the file gives, as ffprobe reports it.
        EXPECT_NEAR(Number(stream["start_time"]), ProbedSeconds(in, kind, "start_time"), 1e-6)
            << kind << " start";
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, TrackTimes,
                         ::testing::Values(TimeCase{"late_sound", LateSound},
                                           TimeCase{"late_video", LateVideo},
                                           TimeCase{"two_sounds", TwoSounds},
                                           TimeCase{"two_videos", TwoVideos},
                                           TimeCase{"late_start", LateStart},
                                           TimeCase{"bframes_without_edits", BFramesWithoutEdits},
                                           TimeCase{"gigahertz_clock", GigahertzClock},
                                           TimeCase{"sound_clock_past_32_bits",
                                                    fastclock::FastSoundClockMovie}),
                         [](const auto &info) { return info.param.name; });

// ---- Pictures of the first video track against ffmpeg's y4m of it.

using ffref::FrameChecksums;

class TrackPictures : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TrackPictures, Y4mIsFfmpegsOfTheFirstVideoTrack) {
    const std::string in = GetParam().make();
    // ffmpeg's own y4m: its constant rate repeats and drops as a y4m needs.
    const std::string reference = FixturePath(GetParam().name + "_trk_ffmpeg.y4m");
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(reference)),
              0);
    const auto expected = FrameChecksums(reference, "-pix_fmt yuv420p");
    ASSERT_FALSE(expected.empty());
    // Through the module, and through the host's own reader.
    const std::string out = FixturePath(GetParam().name + "_trk_out.y4m");
    for (const std::string reader : {"", " --input-format host"}) {
        std::string errors;
        ASSERT_EQ(Convert("--no-audio" + reader, in, out, &errors), 0) << reader << errors;
        EXPECT_EQ(FrameChecksums(out, "-pix_fmt yuv420p"), expected) << reader;
    }
    unlink(out.c_str());
    unlink(reference.c_str());
}

INSTANTIATE_TEST_SUITE_P(Movies, TrackPictures,
                         ::testing::Values(TimeCase{"two_videos", TwoVideos},
                                           TimeCase{"late_video", LateVideo},
                                           TimeCase{"edited_start", EditedStart},
                                           TimeCase{"gigahertz_clock", GigahertzClock},
                                           TimeCase{"late_start", LateStart},
                                           TimeCase{"bframes_without_edits", BFramesWithoutEdits},
                                           TimeCase{"one_late_picture", OneLatePicture},
                                           TimeCase{"one_late_picture_bframes",
                                                    OneLatePictureBFrames},
                                           TimeCase{"frames_off_the_grid", FramesOffTheGrid},
                                           TimeCase{"dropped_frames_bframes",
                                                    DroppedFramesBFrames}),
                         [](const auto &info) { return info.param.name; });

// ---- Pictures whose file gives no display time: AVI never does, and an
// MPEG program stream leaves it out where a PES packet began with another
// picture. Stored out of display order (B-frames), each picture must still
// come once, in display order, at its own time.

struct UntimedCase {
    std::string name;
    std::string file;
    std::string args;  // ffmpeg's, after a 2 s 96x64 testsrc2 at 25 fps
    bool sound;        // a sine comes too, as the second input
    // Beside sound, ffmpeg's y4m shows AVI's pictures late by its decoder's
    // delay: its first picture fills this many more slots at the start.
    size_t ffmpegLate;
    friend void PrintTo(const UntimedCase &c, std::ostream *os) { *os << c.name; }
};

class UntimedPictures : public ::testing::TestWithParam<UntimedCase> {};

TEST_P(UntimedPictures, EveryPictureComesOnceInDisplayOrder) {
    const UntimedCase &c = GetParam();
    const std::string in =
        MakeFixture(c.file, "-f lavfi -i testsrc2=size=96x64:rate=25:duration=2 " +
                                std::string(c.sound ? "-f lavfi -i sine=r=44100:d=2 " : "") + c.args);
    std::string packets;
    ASSERT_EQ(testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                               "-of csv=p=0 " + ShellQuote(in), &packets), 0);
    ASSERT_NE(packets.find("N/A"), std::string::npos) << "every picture has its time";

    // ffmpeg's pictures in the order it decodes them for display.
    const auto decoded = FrameChecksums(in, "-map 0:v:0 -pix_fmt yuv420p -fps_mode passthrough");
    ASSERT_EQ(decoded.size(), 50u);
    const std::string reference = FixturePath(c.name + "_untimed_ffmpeg.y4m");
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -i " + ShellQuote(in) +
                               " -map 0:v:0 -pix_fmt yuv420p " + ShellQuote(reference)),
              0);
    auto y4m = FrameChecksums(reference);
    ASSERT_GT(y4m.size(), c.ffmpegLate);
    y4m.erase(y4m.begin(), y4m.begin() + ptrdiff_t(c.ffmpegLate));

    const std::string out = FixturePath(c.name + "_untimed_out.y4m");
    std::string errors;
    ASSERT_EQ(Convert("--no-audio", in, out, &errors), 0) << errors;
    EXPECT_EQ(FrameChecksums(out), decoded);
    EXPECT_EQ(FrameChecksums(out), y4m);

    // From a start between key frames, the same pictures from that time on.
    ASSERT_EQ(Convert("--no-audio --ss 1.2", in, out, &errors), 0) << errors;
    const auto later = FrameChecksums(out);
    ASSERT_EQ(later.size(), 20u);
    EXPECT_EQ(later, std::vector<std::string>(decoded.end() - 20, decoded.end()));
    unlink(out.c_str());
    unlink(reference.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Movies, UntimedPictures,
    ::testing::Values(
        UntimedCase{"h264_avi", "untimed_h264.avi", "-c:v libx264 -pix_fmt yuv420p -bf 3", false, 0},
        UntimedCase{"h264_pcm_avi", "untimed_h264_pcm.avi",
                    "-c:v libx264 -pix_fmt yuv420p -bf 3 -c:a pcm_s16le -shortest", true, 2},
        // libavformat times the B-frames, not the pictures they come from.
        UntimedCase{"mpeg4_avi", "untimed_mpeg4.avi", "-c:v mpeg4 -bf 2", false, 0},
        // The last I picture's PES packet begins with the picture before it.
        UntimedCase{"mpeg2_mp2_ps", "untimed_mpeg2.mpg", "-c:v mpeg2video -c:a mp2 -shortest", true,
                    0},
        // I and P pictures so, with B pictures between them.
        UntimedCase{"mpeg2_bframes_ps", "untimed_mpeg2_bframes.mpg",
                    "-c:v mpeg2video -bf 2 -c:a mp2 -shortest", true, 0}),
    [](const auto &info) { return info.param.name; });

// ---- Picture and sound together: late sound keeps its place.

TEST(TrackTimeline, LateSoundIsPrecededBySilenceAsLongAsItsOffset) {
    const std::string in = LateSound();
    const std::string out = FixturePath("trk_late_sound_out.mkv");
    std::string errors;
    ASSERT_EQ(Convert("", in, out, &errors), 0) << errors;
    const auto pcm = ffref::FfmpegOutput(out, "-map 0:a:0 -f s16le");
    size_t silent = 0;
    while (silent + 1 < pcm.size() && pcm[silent] == 0 && pcm[silent + 1] == 0) silent += 2;
    const double start = ProbedSeconds(in, "a:0", "start_time");
    ASSERT_GT(start, 0.5);
    EXPECT_NEAR(double(silent / 2) / 48000 + ProbedSeconds(out, "a:0", "start_time"), start,
                kOneFrame);
    EXPECT_NEAR(ProbedSeconds(out, "v:0", "start_time"), 0, kOneFrame);
    unlink(out.c_str());
}

}  // namespace
