// mediahost probe on movies read through the format "qt": each stream's
// codec name (from its format code, as ffprobe names it), the code itself,
// the rates, start and duration, with ffprobe's values and JSON types; the
// text report shows the same.
#include "test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace {

using nlohmann::json;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

json ParsedOutput(const std::string &command) {
    std::string out;
    EXPECT_EQ(testsupport::Run(command + " 2>/dev/null", &out), 0) << command;
    const json parsed = json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed.is_discarded() ? json::object() : parsed;
}

std::string ProbeText(const std::string &path) {
    std::string out;
    EXPECT_EQ(testsupport::Run(testsupport::BinPath("mediahost") + " probe " + ShellQuote(path) +
                                   " 2>/dev/null",
                               &out),
              0);
    return out;
}

struct FieldCase {
    const char *name;
    const char *fixture;
    const char *ffmpegArgs;
    double durationTolerance;  // s; compressed sound may count its priming and padding

    friend void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }
};

const FieldCase kCases[] = {
    {"H264WithAac", "s15_fields_h264_aac.mov",
     "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=44100 -t 1 -c:v libx264 "
     "-preset ultrafast -pix_fmt yuv420p -c:a aac",
     0.025},
    {"NtscMpeg4WithTwos", "s15_fields_ntsc.mov",
     "-f lavfi -i testsrc=size=48x32:rate=30000/1001 -f lavfi -i sine=r=22050 -t 1 "
     "-c:v mpeg4 -video_track_timescale 30000 -c:a pcm_s16be",
     0.001},
    {"JpegWithAlaw", "s15_fields_jpeg.mov",
     "-f lavfi -i testsrc=size=48x32:rate=10 -f lavfi -i sine=r=8000 -t 1 -c:v mjpeg "
     "-c:a pcm_alaw",
     0.001},
    {"Ac3", "s15_fields_ac3.mov", "-f lavfi -i sine=r=48000 -t 0.5 -c:a ac3", 0.025},
    {"Opus", "s15_fields_opus.mp4", "-f lavfi -i sine=r=48000 -t 0.5 -c:a libopus", 0.025},
    {"Flac", "s15_fields_flac.mp4", "-f lavfi -i sine=r=44100 -t 0.5 -c:a flac -strict -2",
     0.001},
    {"Alac", "s15_fields_alac.mov", "-f lavfi -i sine=r=44100 -t 0.5 -c:a alac", 0.001},
    {"Mp3", "s15_fields_mp3.mov", "-f lavfi -i sine=r=44100 -t 0.5 -c:a libmp3lame", 0.03},
    {"Pcm24BigEndian", "s15_fields_in24.mov", "-f lavfi -i sine=r=48000 -t 0.5 -c:a pcm_s24be",
     0.001},
};

class ProbeFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ProbeFields, AsFfprobeShowsThem) {
    const FieldCase &c = GetParam();
    const std::string path = MakeFixture(c.fixture, c.ffmpegArgs);
    const json ours = ParsedOutput(testsupport::BinPath("mediahost") + " probe --json " +
                                   ShellQuote(path));
    const json theirs =
        ParsedOutput("ffprobe -v error -show_streams -of json " + ShellQuote(path));
    ASSERT_TRUE(ours.contains("streams"));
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
            EXPECT_EQ(o[key], t[key]) << key;
        }
        ASSERT_TRUE(o.contains("duration"));
        ASSERT_TRUE(o["duration"].is_string());
        EXPECT_NEAR(atof(o["duration"].get<std::string>().c_str()),
                    atof(t["duration"].get<std::string>().c_str()), c.durationTolerance);
        // The reader's own description is kept beside the new name.
        ASSERT_TRUE(o.contains("codec_long_name"));
        EXPECT_NE(o["codec_long_name"], "Unknown codec");

        const std::string shown = o["codec_name"].get<std::string>() + " '" +
                                  o["codec_tag_string"].get<std::string>() + "' (" +
                                  o["codec_long_name"].get<std::string>() + ")";
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
        EXPECT_NE(text.find("start " + o["start_time"].get<std::string>() + " s"),
                  std::string::npos)
            << text;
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
                             return std::string(info.param.name);
                         });

}  // namespace
