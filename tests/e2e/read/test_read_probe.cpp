// mediahost probe on movies read through the format "qt", against ffprobe:
// streams, duration, tags and every packet's time.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace {

using nlohmann::json;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

// Runs the probe and hands back its parsed report; standard error is dropped so that warnings
// cannot mix with the JSON. The checks here are EXPECT, since ASSERT cannot be used in a function
// that returns a value. A report that does not parse comes back as an empty object, which the
// callers' contains() checks then turn into a failure.
json ProbeJson(const std::string &path, const std::string &options = "") {
    std::string out;
    const int status = testsupport::Run(testsupport::BinPath("mediahost") + " probe --json " +
                                            options + " " + ShellQuote(path) + " 2>/dev/null",
                                        &out);
    EXPECT_EQ(status, 0) << out;
    // The false turns exceptions off: bad text gives a discarded value instead of ending the test
    // with a throw.
    const json parsed = json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed.is_discarded() ? json::object() : parsed;
}

// ffprobe-style values may be numbers or texts of numbers.
double Number(const json &value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return atof(value.get<std::string>().c_str());
    // NAN equals nothing and is near nothing, so a field of another type fails whichever
    // comparison it is used in.
    return NAN;
}

// An NTSC-rate H.264 movie with AAC sound and iTunes-style tags.
const char kTaggedArgs[] =
    "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -f lavfi -i sine=r=48000 "
    "-frames:v 30 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
    "-metadata title='A Title' -metadata artist='An Artist' -metadata album='An Album' "
    "-metadata genre=Rock -metadata comment='Some words'";

// The packet case h264_ntsc_aac below names the same file with the same arguments. Change both
// together, as one file name must stand for one recipe.
std::string TaggedMovie() { return MakeFixture("read_tagged.mp4", kTaggedArgs); }

TEST(ReadProbe, StreamsDurationAndTagsAsFfprobeShowsThem) {
    const std::string path = TaggedMovie();
    const json probe = ProbeJson(path);
    // The report is const, and operator[] on a const json must not be asked for a missing key, so
    // the key is checked first.
    ASSERT_TRUE(probe.contains("streams"));
    ASSERT_EQ(probe["streams"].size(), 2u);
    const json &video = probe["streams"][0];
    const json &audio = probe["streams"][1];
    const auto v = ffref::Probe(path, "v:0");
    const auto a = ffref::Probe(path, "a:0");
    EXPECT_EQ(video["codec_type"], "video");
    // The index counts streams from 0, while the id is the track's number in the file, from 1.
    EXPECT_EQ(Number(video["index"]), 0);
    EXPECT_EQ(Number(video["id"]), 1);
    EXPECT_EQ(Number(video["width"]), atof(v.at("width").c_str()));
    EXPECT_EQ(Number(video["height"]), atof(v.at("height").c_str()));
    EXPECT_EQ(audio["codec_type"], "audio");
    EXPECT_EQ(Number(audio["index"]), 1);
    EXPECT_EQ(Number(audio["sample_rate"]), atof(a.at("sample_rate").c_str()));
    EXPECT_EQ(Number(audio["channels"]), atof(a.at("channels").c_str()));

    const auto format = ffref::Probe(path, "format");
    // The tracks do not end together: 30 pictures of 1001/30000 s last 1.001 s, the sound about 1
    // s. Hence the tolerance of one picture, about 0.033 s.
    EXPECT_NEAR(Number(probe["format"]["duration"]), atof(format.at("duration").c_str()),
                1001.0 / 30000.0)
        << "within one frame";
    const json &tags = probe["format"]["tags"];
    // A missing tag reads as empty text here, so it shows up as a plain mismatch with ffprobe's
    // value.
    EXPECT_EQ(tags.value("title", ""), format.at("TAG:title"));
    EXPECT_EQ(tags.value("artist", ""), format.at("TAG:artist"));
    EXPECT_EQ(tags.value("album", ""), format.at("TAG:album"));
    EXPECT_EQ(tags.value("genre", ""), format.at("TAG:genre"));
    EXPECT_EQ(tags.value("comment", ""), format.at("TAG:comment"));
}

// Texts that are not UTF-8 (an AVI's Latin-1 tags, a file name in another
// coding) are shown with U+FFFD in their place: the JSON stays valid, as
// the text report keeps the bytes as they are.
TEST(ReadProbe, TextsNotInUtf8GiveValidJson) {
    // The shell's printf turns the octal escapes into raw bytes: 351 is 0xE9, a Latin-1 e acute,
    // and 303 is 0xC3. In UTF-8 both begin a longer sequence, which the end of the text cuts
    // short, so each becomes a single U+FFFD.
    const std::string avi = MakeFixture(
        "read_latin1.avi",
        "-f lavfi -i testsrc=size=32x32:rate=25 -t 0.2 -c:v mpeg4 "
        "-metadata title=\"$(printf 'caf\\351')\" -metadata comment=\"$(printf '\\303')\"");
    // 0xFF and 0xFE occur nowhere in UTF-8, so each is replaced on its own and the expected name
    // holds two U+FFFD.
    const std::string renamed = avi + ".\xff\xfe.avi";
    ASSERT_EQ(testsupport::Run("cp " + ShellQuote(avi) + " " + ShellQuote(renamed)), 0);
    for (const std::string format : {"qt", "host"}) {
        SCOPED_TRACE(format);
        const json probe = ProbeJson(renamed, "--input-format " + format);
        ASSERT_TRUE(probe.contains("format"));
        EXPECT_EQ(probe["format"]["filename"], avi + ".\uFFFD\uFFFD.avi");
        EXPECT_EQ(probe["format"]["tags"].value("title", ""), "caf\uFFFD");
        EXPECT_EQ(probe["format"]["tags"].value("comment", ""), "\uFFFD");

        std::string text;
        ASSERT_EQ(testsupport::Run(testsupport::BinPath("mediahost") + " probe --input-format " +
                                       format + " " + ShellQuote(renamed) + " 2>/dev/null",
                                   &text),
                  0);
        EXPECT_NE(text.find("  title: caf\xe9\n"), std::string::npos) << text;
    }
}

// A still shown for 40 minutes lasts longer than a packet's duration field
// (microseconds, 32 bits) holds: its length is unknown (0), never a wrapped
// negative one, and the movie still lasts as long as ffprobe says.
TEST(ReadProbe, APictureLongerThanThePacketFieldHasNoLength) {
    // One picture every 2400 s, cut at 2400 s, gives a single packet of 2,400,000,000
    // microseconds. A signed 32-bit field ends at 2,147,483,647, and wrapping would give
    // -1,894,967,296.
    const std::string path = MakeFixture(
        "read_long_still.mp4",
        "-f lavfi -i color=red:size=32x32:rate=1/2400 -t 2400 -c:v mpeg4");
    const json probe = ProbeJson(path, "--packets");
    ASSERT_TRUE(probe.contains("packets"));
    ASSERT_EQ(probe["packets"].size(), 1u);
    EXPECT_EQ(Number(probe["packets"][0]["duration"]), 0);
    EXPECT_NEAR(Number(probe["format"]["duration"]), 2400.0, 1e-6);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// frameSeconds is the length of one picture, used as the tolerance on the movie's duration.
struct PacketCase {
    std::string name, fixture, ffmpegArgs;
    double frameSeconds;

    friend void PrintTo(const PacketCase &c, std::ostream *os) { *os << c.name; }
};

class ReadPackets : public ::testing::TestWithParam<PacketCase> {};

// Walks the packets once, in the order probe lists them. The nth video packet is held against the
// nth time from ffmpeg, so pictures must come in display order; sound packets are only checked
// against one another.
TEST_P(ReadPackets, VideoAtFfprobeTimesSoundWithoutGaps) {
    const PacketCase &c = GetParam();
    const std::string path = MakeFixture(c.fixture, c.ffmpegArgs);
    const json probe = ProbeJson(path, "--packets");
    ASSERT_TRUE(probe.contains("packets"));
    const std::vector<int64_t> frameTimes = ffref::VideoFrameTimes(path);
    // -1 means no such stream. No packet matches it, so a movie without sound skips the sound
    // checks.
    int videoIndex = -1, audioIndex = -1;
    // Whatever is not video is taken for the sound, which holds while a fixture has at most one
    // track of each kind.
    for (const json &s : probe["streams"])
        (s["codec_type"] == "video" ? videoIndex : audioIndex) = int(Number(s["index"]));

    size_t frame = 0;
    double audioEnd = 0;
    bool firstAudio = true;
    for (const json &p : probe["packets"]) {
        const int stream = int(Number(p["stream_index"]));
        const double pts = Number(p["pts"]), duration = Number(p["duration"]);
        if (stream == videoIndex) {
            ASSERT_LT(frame, frameTimes.size()) << "more pictures than ffmpeg decodes";
            // Two units of slack absorb rounding: 1001/30000 s is 33366.67 microseconds, which may
            // be written as 33366 or 33367.
            EXPECT_NEAR(pts, double(frameTimes[frame]), 2.0) << "picture " << frame;
            ++frame;
        } else if (stream == audioIndex) {
            // The first sound packet may start at any time; it only sets where the next one must
            // begin.
            if (!firstAudio) {
                EXPECT_EQ(pts, audioEnd) << "a gap or overlap in the sound";
            }
            firstAudio = false;
            // Without this, packets of no length piled on one time would pass as gapless.
            EXPECT_GT(duration, 0);
            audioEnd = pts + duration;
        }
    }
    // The loop stops at a surplus picture; this catches missing ones.
    EXPECT_EQ(frame, frameTimes.size()) << "every picture once";
    const auto format = ffref::Probe(path, "format");
    EXPECT_NEAR(Number(probe["format"]["duration"]), atof(format.at("duration").c_str()),
                c.frameSeconds)
        << "duration within one frame";
    // The sound checks sit inside the loop, so a sound stream that gave no packet would otherwise
    // pass unnoticed.
    if (audioIndex >= 0) {
        EXPECT_FALSE(firstAudio) << "no sound packets";
    }
}

// In movie_600_media_25 the movie and its track count time differently: 0.8 s is 480 units of the
// movie's clock but 20 of the track's, one for each picture.
INSTANTIATE_TEST_SUITE_P(
    Movies, ReadPackets,
    ::testing::Values(
        PacketCase{"h264_ntsc_aac", "read_tagged.mp4", kTaggedArgs, 1001.0 / 30000},
        PacketCase{"mpeg4_ima4", "read_mpeg4_ima4.mov",
                   "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=22050 -t 0.8 "
                   "-c:v mpeg4 -c:a adpcm_ima_qt",
                   0.04},
        PacketCase{"movie_600_media_25", "read_media25.mov",
                   "-f lavfi -i testsrc=size=32x32:rate=25 -t 0.8 -c:v mpeg4 "
                   "-movie_timescale 600 -video_track_timescale 25",
                   0.04},
        PacketCase{"video_only_h264", "read_video_only.mp4",
                   "-f lavfi -i testsrc=size=64x48:rate=24 -t 1 -c:v libx264 -preset ultrafast "
                   "-pix_fmt yuv420p",
                   1.0 / 24}),
    [](const auto &info) { return info.param.name; });

// 10000 pictures of a second each in a track that counts nanoseconds: its
// length is 10^13 units, which times a million passes 64 bits on the way to
// microseconds. The durations are ffprobe's, and the pictures after a seek
// near the end are ffmpeg's.
TEST(ReadProbe, ATrackCountingNanosecondsForHoursKeepsItsTimes) {
    // The product would be 10^19, while a signed 64-bit number ends near 9.22 x 10^18.
    const std::string path = MakeFixture(
        "read_nanosecond_clock.mov", "-f lavfi -i color=size=16x16:rate=1 -t 10000 -c:v mpeg4 "
                                       "-g 10000 -video_track_timescale 1000000000");
    const json probe = ProbeJson(path);
    const auto format = ffref::Probe(path, "format");
    const auto video = ffref::Probe(path, "v:0");
    // Pins the fixture itself, so that the exact comparisons below rest on a known length.
    ASSERT_EQ(format.at("duration"), "10000.000000");
    EXPECT_EQ(Number(probe["format"]["duration"]), 10000.0);
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(Number(probe["streams"][0]["duration"]), atof(video.at("duration").c_str()));
    EXPECT_EQ(Number(probe["streams"][0]["nb_frames"]), atof(video.at("nb_frames").c_str()));

    std::string ours;
    // At one picture a second, seeking to 9990 leaves the last ten. They go to standard output and
    // are captured there, so messages must be kept off it.
    ASSERT_EQ(testsupport::Run(testsupport::BinPath("mediahost") + " convert --quiet -ss 9990 " +
                                   ShellQuote(path) + " -f y4m - 2>/dev/null",
                               &ours),
              0);
    std::string theirs;
    ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -ss 9990 -i " + ShellQuote(path) +
                                   " -f yuv4mpegpipe -",
                               &theirs),
              0);
    EXPECT_EQ(ours.size(), theirs.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the raw pictures; the sizes
    // above give the readable hint.
    EXPECT_TRUE(ours == theirs) << "the pictures after the seek differ";
}

}  // namespace
