// mediahost probe on movies read through the format "qt": each stream's
// codec name (from its format code, as ffprobe names it), the code itself,
// the rates, start and duration, with ffprobe's values and JSON types; the
// text report shows the same; files of other containers are named as
// ffprobe names them.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <vector>

namespace {

using nlohmann::json;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Builds small movies from ffmpeg options, probes the same path with mediahost and with ffprobe,
// and takes ffprobe's answer as the expected value. The two parameterized suites walk the tables
// of cases and compare stream by stream, then search the text report for strings built from
// mediahost's own JSON, so both reports have to agree. The two duration tests measure against the
// sound ffmpeg decodes instead. The helpers report a failed command without ending the test, so
// the tests assert that the streams are there before they index them.
json ParsedOutput(const std::string &command) {
    std::string out;
    EXPECT_EQ(testsupport::Run(command + " 2>/dev/null", &out), 0) << command;
    // With exceptions turned off, text that is not JSON gives a discarded value, which the next
    // line reports together with the output itself.
    const json parsed = json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    // An empty object stands in for unreadable output, so a caller's contains("streams") is false
    // and its assertion stops the test.
    return parsed.is_discarded() ? json::object() : parsed;
}

std::string ProbeText(const std::string &path) {
    std::string out;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string. After a failed run the caller still gets
    // whatever was printed.
    EXPECT_EQ(testsupport::Run(testsupport::BinPath("mediahost") + " probe " + ShellQuote(path) +
                                   " 2>/dev/null",
                               &out),
              0);
    return out;
}

// Rows are filled by position. The last three members default to null, so an ordinary row stops
// after the tolerance, and a row that needs sourceFixture but no retag has to pass nullptr in
// between.
struct FieldCase {
    const char *name;
    const char *fixture;
    const char *ffmpegArgs;
    double durationTolerance;  // s
    // "sowt>twos": the sample description's code replaced, for codes ffmpeg
    // does not write with that sample size.
    const char *retag = nullptr;
    // Made from another movie: `ffmpegArgs` then follows "-i <that movie>".
    const char *sourceFixture = nullptr;
    // The ffmpeg options that make sourceFixture; read only when that is set.
    const char *sourceArgs = nullptr;

    // GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of
    // the struct.
    friend void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }
};

// The select filters drop frames on a pattern: not(eq(mod(n,3),1)) at 30 a second removes frames
// 1, 4, 7, so the steps alternate between 2/30 and 1/30 s and 40 of 60 frames remain in 2 s.
// N*N*3+N*7 puts frames at 0, 10, 26 and 48 ms, with steps that keep growing. EditedH264 names the
// same source file as H264WithAac, so the options in both rows have to stay identical.
const FieldCase kCases[] = {
    {"H264WithAac", "fields_h264_aac.mov",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=44100 -t 1 -c:v libx264 "
     "-preset ultrafast -pix_fmt yuv420p -c:a aac",
     0.001},
    {"NtscMpeg4WithTwos", "fields_ntsc.mov",
     "-f lavfi -i testsrc=size=48x32:rate=30000/1001 -f lavfi -i sine=r=22050 -t 1 "
     "-c:v mpeg4 -video_track_timescale 30000 -c:a pcm_s16be",
     0.001},
    {"JpegWithAlaw", "fields_jpeg.mov",
     "-f lavfi -i testsrc=size=48x32:rate=10 -f lavfi -i sine=r=8000 -t 1 -c:v mjpeg "
     "-c:a pcm_alaw",
     0.001},
    {"Ac3", "fields_ac3.mov", "-f lavfi -i sine=r=48000 -t 0.5 -c:a ac3", 0.001},
    {"Opus", "fields_opus.mp4", "-f lavfi -i sine=r=48000 -t 0.5 -c:a libopus", 0.001},
    {"Flac", "fields_flac.mp4", "-f lavfi -i sine=r=44100 -t 0.5 -c:a flac -strict -2",
     0.001},
    {"Alac", "fields_alac.mov", "-f lavfi -i sine=r=44100 -t 0.5 -c:a alac", 0.001},
    {"Mp3", "fields_mp3.mov", "-f lavfi -i sine=r=44100 -t 0.5 -c:a libmp3lame", 0.001},
    {"Pcm24BigEndian", "fields_in24.mov", "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_s24be",
     0.001},
    // Wide PCM marked little-endian by its description.
    {"Pcm24LittleEndian", "fields_in24le.mov",
     "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_s24le", 0.001},
    {"Pcm32LittleEndian", "fields_in32le.mov",
     "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_s32le", 0.001},
    {"Float32LittleEndian", "fields_fl32le.mov",
     "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_f32le", 0.001},
    {"Float64LittleEndian", "fields_fl64le.mov",
     "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_f64le", 0.001},
    {"Float32BigEndian", "fields_fl32be.mov",
     "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_f32be", 0.001},
    // 8- and 16-bit codes named by their sample size.
    {"Signed8AsSowt", "fields_s8.mov", "-f lavfi -i sine=r=22050 -t 0.5 -c:a pcm_s8", 0.001},
    {"Signed8AsTwos", "fields_s8_twos.mov", "-f lavfi -i sine=r=22050 -t 0.5 -c:a pcm_s8",
     0.001, "sowt>twos"},
    {"Unsigned8", "fields_u8.mov", "-f lavfi -i sine=r=22050 -t 0.5 -c:a pcm_u8", 0.001},
    {"Raw16Bit", "fields_raw16.mov", "-f lavfi -i sine=r=22050 -t 0.5 -c:a pcm_s16le",
     0.001, "sowt>raw "},
    // Frames of different lengths: the rate libavformat guesses.
    {"DroppedFramesCommonStep", "fields_vfr_step.mov",
     "-f lavfi -i testsrc=size=48x32:rate=30 -t 2 -vf select='not(eq(mod(n\\,3)\\,1))' "
     "-fps_mode passthrough -c:v mpeg4",
     0.001},
    {"DroppedFramesH264", "fields_vfr_h264.mp4",
     "-f lavfi -i testsrc=size=48x32:rate=30 -t 2 -vf select='not(eq(mod(n\\,3)\\,1))' "
     "-fps_mode passthrough -c:v libx264 -preset ultrafast -bf 2",
     0.001},
    {"DroppedFramesMillisecondClock", "fields_vfr_ms.mov",
     "-f lavfi -i testsrc=size=48x32:rate=24000/1001 -t 2 -vf select='not(eq(mod(n\\,4)\\,1))' "
     "-fps_mode passthrough -c:v mpeg4 -video_track_timescale 1000",
     0.001},
    {"ShiftedFramesMillisecondClock", "fields_vfr_shift.mov",
     "-f lavfi -i testsrc=size=48x32:rate=25 -t 2 "
     "-vf settb=1/1000,setpts='N*40+if(eq(mod(N\\,7)\\,3)\\,10\\,0)' -fps_mode passthrough "
     "-enc_time_base 1/1000 -c:v mjpeg -video_track_timescale 1000",
     0.001},
    {"FramesOnNoGrid", "fields_vfr_nogrid.mov",
     "-f lavfi -i testsrc=size=48x32:rate=20 -t 1 -vf settb=1/1000,setpts=N*N*3+N*7 "
     "-fps_mode passthrough -enc_time_base 1/1000 -c:v mpeg4 -video_track_timescale 1000",
     0.001},
    {"FewFramesOneDropped", "fields_vfr_few.mov",
     "-f lavfi -i testsrc=size=48x32:rate=10 -t 0.6 -vf select='not(eq(n\\,2))' "
     "-fps_mode passthrough -c:v mpeg4",
     0.001},
    // An edit that starts between key frames: the frames before it are
    // stored but not shown; the duration is what the edit shows.
    {"EditedH264", "fields_h264_edited.mov", "-map 0:v -c copy", 0.001, nullptr,
     "fields_h264_aac.mov",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=44100 -t 1 -c:v libx264 "
     "-preset ultrafast -pix_fmt yuv420p -c:a aac"},
    // Codes named from the WAVE and AVI tables when the QuickTime one lacks them.
    {"WaveFormatSound", "fields_ms11.mov", "-f lavfi -i sine=r=8000 -t 0.2 -c:a adpcm_ima_wav",
     0.001},
    {"H261", "fields_h261.mov", "-f lavfi -i testsrc=size=176x144:rate=10 -t 0.5 -c:v h261",
     0.001},
};

// A copy of `path` whose sample description code `from` reads `to`.
std::string Retagged(const std::string &path, const std::string &change) {
    // The change is four characters, one separator, four characters: "sowt>twos" gives "sowt" from
    // offset 0 and "twos" from offset 5. A shorter code keeps its padding, as in "raw ".
    const std::string from = change.substr(0, 4), to = change.substr(5, 4);
    std::vector<uint8_t> bytes = testsupport::ReadFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t stsd = text.find("stsd");
    // The search starts at the sample description's type, so the same four letters earlier in the
    // file are not taken for the code. Without an "stsd", npos is passed on and reported below.
    const size_t at = stsd == std::string::npos ? stsd : text.find(from, stsd);
    EXPECT_NE(at, std::string::npos) << from << " in " << path;
    // The failure is already recorded; returning here keeps the copy below from writing outside
    // the buffer.
    if (at == std::string::npos) return path;
    // Both codes have four bytes, so overwriting in place leaves the box sizes and sample offsets
    // in the file correct.
    std::copy(to.begin(), to.end(), bytes.begin() + long(at));
    // Three characters are enough for the name and leave out the space of "raw ": the copies end
    // in ".two.mov" and ".raw.mov".
    const std::string out = path + "." + to.substr(0, 3) + ".mov";
    // The process id keeps test processes running at the same time from writing into one temporary
    // file, and the rename puts the finished copy in place in one step.
    const std::string temp = out + ".tmp" + std::to_string(getpid());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is renamed.
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(rename(temp.c_str(), out.c_str()), 0);
    return out;
}

class ProbeFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ProbeFields, AsFfprobeShowsThem) {
    const FieldCase &c = GetParam();
    // The source movie is made first, since its path becomes part of the second command. There -ss
    // 0.3 stands before -i and so seeks in the input; a stream copy has to begin at a key frame,
    // which is how frames before the edit get stored.
    std::string path =
        c.sourceFixture
            ? MakeFixture(c.fixture, "-ss 0.3 -i " +
                                         ShellQuote(MakeFixture(c.sourceFixture, c.sourceArgs)) +
                                         " " + c.ffmpegArgs)
            : MakeFixture(c.fixture, c.ffmpegArgs);
    // Done before either probe runs, so both programs read the changed code.
    if (c.retag) path = Retagged(path, c.retag);
    const json ours = ParsedOutput(testsupport::BinPath("mediahost") + " probe --json " +
                                   ShellQuote(path));
    const json theirs =
        ParsedOutput("ffprobe -v error -show_streams -of json " + ShellQuote(path));
    ASSERT_TRUE(ours.contains("streams"));
    // Fatal, because the loop below counts ffprobe's streams and uses the same index for ours.
    ASSERT_EQ(ours["streams"].size(), theirs["streams"].size());
    const std::string text = ProbeText(path);

    for (size_t i = 0; i < theirs["streams"].size(); ++i) {
        const json &o = ours["streams"][i];
        const json &t = theirs["streams"][i];
        SCOPED_TRACE("stream " + std::to_string(i));
        // Same value and same JSON type.
        for (const char *key : {"codec_name", "codec_type", "codec_tag_string", "codec_tag",
                                "r_frame_rate", "avg_frame_rate", "start_time"}) {
            ASSERT_TRUE(o.contains(key)) << key;
            // A JSON string does not equal a number, so a start_time written as 0.0 fails against
            // ffprobe's "0.000000".
            EXPECT_EQ(o[key], t[key]) << key;
        }
        if (o["codec_type"] == "video") {
            ASSERT_TRUE(o.contains("nb_frames"));
            EXPECT_EQ(o["nb_frames"], t["nb_frames"]);
        }
        ASSERT_TRUE(o.contains("duration"));
        // Asserted first because get<std::string>() throws on a value of another type. The
        // duration is left out of the exact list above and compared as a number: 1.0005 against
        // 1.0 passes with a tolerance of 0.001.
        ASSERT_TRUE(o["duration"].is_string());
        EXPECT_NEAR(atof(o["duration"].get<std::string>().c_str()),
                    atof(t["duration"].get<std::string>().c_str()), c.durationTolerance);
        // The reader's own description is kept beside the new name.
        ASSERT_TRUE(o.contains("codec_long_name"));
        EXPECT_NE(o["codec_long_name"], "Unknown codec");

        // For H.264 with the code avc1 this is "h264 'avc1' (", then the long name and a closing
        // bracket.
        const std::string shown = o["codec_name"].get<std::string>() + " '" +
                                  o["codec_tag_string"].get<std::string>() + "' (" +
                                  o["codec_long_name"].get<std::string>() + ")";
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
        EXPECT_NE(text.find("start " + o["start_time"].get<std::string>() + " s"),
                  std::string::npos)
            << text;
        // The rates stay fractions in the text too: 25/1 with the same average has to read "25/1
        // fps (average 25/1)".
        if (o["codec_type"] == "video") {
            EXPECT_NE(text.find(o["r_frame_rate"].get<std::string>() + " fps (average " +
                                o["avg_frame_rate"].get<std::string>() + ")"),
                      std::string::npos)
                << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, ProbeFields, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FieldCase> &info) {
                             // GoogleTest needs a unique name of letters and digits here; it
                             // becomes the last part of the test's name, as in
                             // Movies/ProbeFields.AsFfprobeShowsThem/Ac3.
                             return std::string(info.param.name);
                         });

// AVI counts the movie in frames (25 a second here) and its sound ends on a
// short last packet: the sound's duration is still its own length, as
// ffmpeg decodes it, not rounded up by a frame.
TEST(ProbeDurations, SoundOnAFrameClockLastsItsOwnLength) {
    const std::string path = MakeFixture(
        "fields_avi_pcm.avi",
        "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=r=44100 -t 1 -c:v mpeg4 "
        "-c:a pcm_s16le");
    const json ours = ParsedOutput(testsupport::BinPath("mediahost") + " probe --json " +
                                   ShellQuote(path));
    ASSERT_TRUE(ours.contains("streams"));
    ASSERT_EQ(ours["streams"].size(), 2u);
    // The sine source is mono and s16le takes two bytes a sample, so one second is 88200 bytes:
    // 88200 / 2 / 44100 = 1.0. Rounded up by one 40 ms frame it would be 1.04, far outside the
    // tolerance below.
    const double soundSeconds =
        double(ffref::FfmpegBytes(path, "-map 0:a -f s16le").size()) / 2 / 44100;
    // Checks the reference itself, so a failed or empty decode is not used as the expected length.
    ASSERT_NEAR(soundSeconds, 1.0, 0.001);
    // The pictures are held to the sound's length as well, which works because 25 frames at 25 a
    // second also last 1 s.
    for (const json &stream : ours["streams"]) {
        SCOPED_TRACE(stream["codec_type"].get<std::string>());
        ASSERT_TRUE(stream.contains("duration"));
        EXPECT_NEAR(atof(stream["duration"].get<std::string>().c_str()), soundSeconds, 0.001);
    }
}

// A track's end on the movie's clock may be rounded past its last sample:
// 12.5 frames of AVI sound, or the 600ths of a second of the edit in a
// movie mediahost wrote. The sound's duration is still no longer than what
// ffmpeg decodes from it.
TEST(ProbeDurations, SoundIsNeverLongerThanItsSamples) {
    // The lengths are set for each source, so the sound stops at 0.5 s while the pictures go on to
    // 1 s. Rounded up to 13 whole frames, the sound would last 0.52 s.
    const std::string avi = MakeFixture(
        "fields_avi_half_pcm.avi",
        "-f lavfi -i testsrc=size=32x32:rate=25:duration=1 -f lavfi -i sine=r=44100:duration=0.5 "
        "-c:v mpeg4 -c:a pcm_s16le");
    const std::string written = testsupport::FixturePath("fields_written_twos.mov");
    // The AAC source is made while the command is put together, and -y lets the conversion replace
    // a file left by an earlier run.
    const auto r = hostrun::Mediahost(
        "convert --quiet -y " +
        ShellQuote(MakeFixture("fields_written_src.mp4",
                               "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=r=22050 "
                               "-t 0.5 -c:v mpeg4 -c:a aac")) +
        " " + ShellQuote(written));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string &path : {avi, written}) {
        SCOPED_TRACE(path);
        const json ours = ParsedOutput(testsupport::BinPath("mediahost") + " probe --json " +
                                       ShellQuote(path));
        ASSERT_TRUE(ours.contains("streams"));
        // Takes the sound to be the last stream; the next assertion stops the test if the order
        // differs, before pictures are measured as sound.
        const json &sound = ours["streams"].back();
        ASSERT_EQ(sound["codec_type"], "audio");
        // Read from the probe because the two movies need not share a rate; it sets both the
        // decoded length and the tolerance.
        const double rate = atof(sound["sample_rate"].get<std::string>().c_str());
        // Mixing down to one channel makes two bytes one sample time, whatever the channel count:
        // 22050 samples give 44100 bytes, and 44100 / 2 / 44100 = 0.5 s.
        const double decoded =
            double(ffref::FfmpegBytes(path, "-map 0:a -f s16le -ac 1").size()) / 2 / rate;
        // Within one sample in either direction, about 0.00002 s at 44100, so a duration that is
        // too short fails as well.
        EXPECT_NEAR(atof(sound["duration"].get<std::string>().c_str()), decoded, 1 / rate);
    }
}

// Files of other containers whose formats QuickTime has no code for: each
// stream is still named as ffprobe names it, also in the text report.
struct NameCase {
    const char *name;
    const char *fixture;
    const char *ffmpegArgs;

    friend void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }
};

// The file extension picks the container, except for the APNG row, which names its format. Rows
// with two inputs give a picture and a sound stream, and both are checked.
const NameCase kNameCases[] = {
    {"VorbisOgg", "names_vorbis.ogg", "-f lavfi -i sine=r=22050 -t 0.3 -c:a libvorbis"},
    {"TheoraOgv", "names_theora.ogv",
     "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v libtheora"},
    {"WindowsMediaAsf", "names_wm.asf",
     "-f lavfi -i testsrc=size=32x32:rate=10 -f lavfi -i sine=r=22050 -t 0.3 -c:v wmv2 "
     "-c:a wmav2"},
    {"MsAdpcmWav", "names_adpcm_ms.wav", "-f lavfi -i sine=r=22050 -t 0.3 -c:a adpcm_ms"},
    {"Pcm32LittleEndianMkv", "names_s32le.mkv",
     "-f lavfi -i sine=r=22050 -t 0.3 -c:a pcm_s32le"},
    {"WavpackFfv1Mkv", "names_ffv1_wavpack.mkv",
     "-f lavfi -i testsrc=size=32x32:rate=10 -f lavfi -i sine=r=22050 -t 0.3 -c:v ffv1 "
     "-c:a wavpack"},
    {"UtvideoAvi", "names_utvideo.avi",
     "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v utvideo"},
    {"SparkFlv", "names_spark.flv", "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v flv"},
    // In no table of codes at all.
    {"RealVideoRm", "names_rv20.rm",
     "-f lavfi -i testsrc=size=32x32:rate=10 -f lavfi -i sine=r=22050 -t 0.3 -c:v rv20 -c:a ac3"},
    {"Apng", "names_apng.apng", "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -f apng"},
    {"ScreenVideo2Flv", "names_flashsv2.flv",
     "-f lavfi -i testsrc=size=32x32:rate=10 -t 0.3 -c:v flashsv2"},
};

class ProbeNames : public ::testing::TestWithParam<NameCase> {};

// Only codec_name is held against ffprobe. The code has to be present and to appear alike in the
// JSON and the text, but its value is not compared with ffprobe's.
TEST_P(ProbeNames, AsFfprobeNamesThem) {
    const NameCase &c = GetParam();
    const std::string path = MakeFixture(c.fixture, c.ffmpegArgs);
    const json ours = ParsedOutput(testsupport::BinPath("mediahost") + " probe --json " +
                                   ShellQuote(path));
    const json theirs =
        ParsedOutput("ffprobe -v error -show_streams -of json " + ShellQuote(path));
    ASSERT_TRUE(ours.contains("streams"));
    ASSERT_EQ(ours["streams"].size(), theirs["streams"].size());
    const std::string text = ProbeText(path);
    for (size_t i = 0; i < theirs["streams"].size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const json &o = ours["streams"][i];
        EXPECT_EQ(o["codec_name"], theirs["streams"][i]["codec_name"]);
        ASSERT_TRUE(o.contains("codec_tag_string"));
        // The leading comma and the quote after the name bound it on both sides; without the
        // comma, "ac3 '" would also be found inside "eac3 '".
        EXPECT_NE(text.find(", " + o["codec_name"].get<std::string>() + " '" +
                            o["codec_tag_string"].get<std::string>() + "'"),
                  std::string::npos)
            << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProbeNames, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
