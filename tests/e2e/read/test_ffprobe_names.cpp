// probe through "qt" says what ffprobe says of the same file: MP3 and DTS
// stored as MPEG-4 sound are named by their coding, the artist tag is
// `artist`, a sound track behind an empty edit lasts as long, a turned movie
// has its stored size and its display matrix, and pictures of uneven
// lengths get libavformat's guess of their rate.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <vector>

namespace {

using nlohmann::json;
using testsupport::MakeFixture;

struct NameCase {
    const char *name;
    const char *fixture;
    const char *ffmpegArgs;  // "{first}" stands for the path of the fixture made by firstArgs
    const char *firstFixture;
    const char *firstArgs;
    std::vector<const char *> keys;  // JSON pointers that must hold ffprobe's values
    const char *textPart;            // in the text report
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

std::string Fixture(const NameCase &c) {
    std::string args = c.ffmpegArgs;
    if (c.firstFixture) {
        const std::string first = MakeFixture(c.firstFixture, c.firstArgs);
        const auto at = args.find("{first}");
        if (at != std::string::npos) args.replace(at, 7, testsupport::ShellQuote(first));
    }
    return MakeFixture(c.fixture, args);
}

json ParseOrFail(const std::string &text, const std::string &what) {
    const json parsed = json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << what << " is not JSON:\n" << text;
    return parsed;
}

class ProbeAsFfprobe : public testing::TestWithParam<NameCase> {};

TEST_P(ProbeAsFfprobe, GivesFfprobesValues) {
    const NameCase &c = GetParam();
    const std::string path = Fixture(c);
    std::string theirsText;
    ASSERT_EQ(testsupport::Run("ffprobe -v error -show_streams -show_format -of json " +
                                   testsupport::ShellQuote(path),
                               &theirsText),
              0);
    const json theirs = ParseOrFail(theirsText, "ffprobe's report");
    const auto ours = hostrun::Mediahost("probe --json " + testsupport::ShellQuote(path));
    ASSERT_EQ(ours.status, 0) << ours.err;
    const json mine = ParseOrFail(ours.out, "our report");
    for (const char *key : c.keys) {
        const json::json_pointer pointer(key);
        ASSERT_TRUE(theirs.contains(pointer)) << key << " not in ffprobe's report";
        ASSERT_TRUE(mine.contains(pointer)) << key << " not in ours";
        EXPECT_EQ(mine.at(pointer), theirs.at(pointer)) << key;
    }
    const auto text = hostrun::Mediahost("probe " + testsupport::ShellQuote(path));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(c.textPart), std::string::npos) << text.out;
}

const char kSine[] = "-f lavfi -i sine=d=2 ";
const char kPictures[] = "-f lavfi -i testsrc2=size=64x48:rate=25:d=1 -c:v mpeg4 ";

INSTANTIATE_TEST_SUITE_P(
    Recipes, ProbeAsFfprobe,
    testing::Values(
        // 'mp4a' whose 'esds' object type is MPEG-1/2 audio or DTS.
        NameCase{"mp3_in_mp4", "names-mp3.mp4", "-f lavfi -i sine=d=2 -c:a libmp3lame", nullptr,
                 nullptr, {"/streams/0/codec_name", "/streams/0/codec_tag_string"},
                 "audio, mp3 'mp4a'"},
        NameCase{"mp2_in_mp4", "names-mp2.mp4", "-f lavfi -i sine=d=2 -c:a mp2", nullptr, nullptr,
                 {"/streams/0/codec_name", "/streams/0/codec_tag_string"}, "audio, mp3 'mp4a'"},
        NameCase{"dts_in_mp4", "names-dts.mp4", "-f lavfi -i sine=d=2 -ac 2 -c:a dca -strict -2",
                 nullptr, nullptr, {"/streams/0/codec_name", "/streams/0/codec_tag_string"},
                 "audio, dts 'mp4a' (DTS)"},
        NameCase{"aac_in_mp4", "names-aac.mp4", "-f lavfi -i sine=d=2 -c:a aac", nullptr, nullptr,
                 {"/streams/0/codec_name", "/streams/0/codec_tag_string"}, "audio, aac 'mp4a' (AAC)"},
        // The artist under ffprobe's key.
        NameCase{"artist_tag", "names-artist.mp4",
                 "-f lavfi -i sine=d=1 -c:a aac -metadata artist=Someone -metadata title=Song",
                 nullptr, nullptr, {"/format/tags/artist", "/format/tags/title"},
                 "  artist: Someone\n"},
        // Sound behind a leading empty edit: its start and its whole length.
        NameCase{"alac_behind_an_empty_edit", "names-alac-offset.mp4",
                 "-itsoffset 0.021 -i {first} -c:a alac", "names-alac-source.wav",
                 "-f lavfi -i sine=d=4",
                 {"/streams/0/start_time", "/streams/0/duration"}, "duration 4.000000 s"},
        // ... whose last packet is short: the table gives it 3442 frames,
        // where the stream's length measured from 0 would leave it 2560.
        NameCase{"alac_behind_an_empty_edit_short_end", "names-alac-offset-short.mp4",
                 "-itsoffset 0.021 -i {first} -c:a alac", "names-alac-short-source.wav",
                 "-f lavfi -i sine=d=3.979",
                 {"/streams/0/start_time", "/streams/0/duration"},
                 "start 0.020000 s, duration 3.979002 s"},
        // Stored turned: the stored size, and the matrix as side data.
        NameCase{"turned_a_quarter", "names-rot90.mp4", "-i {first} -c copy -metadata:s:v:0 rotate=90",
                 "names-upright.mp4", kPictures,
                 {"/streams/0/width", "/streams/0/height", "/streams/0/display_aspect_ratio",
                  "/streams/0/side_data_list"},
                 "64x48 [SAR 1:1 DAR 4:3], displaymatrix: rotation of 90.00 degrees"},
        NameCase{"turned_three_quarters", "names-rot270.mp4",
                 "-i {first} -c copy -metadata:s:v:0 rotate=270", "names-upright.mp4", kPictures,
                 {"/streams/0/width", "/streams/0/height", "/streams/0/side_data_list"},
                 "displaymatrix: rotation of -90.00 degrees"},
        NameCase{"turned_half", "names-rot180.mp4", "-i {first} -c copy -metadata:s:v:0 rotate=180",
                 "names-upright.mp4", kPictures,
                 {"/streams/0/width", "/streams/0/height", "/streams/0/side_data_list"},
                 "displaymatrix: rotation of -180.00 degrees"},
        // A 90 kHz clock, frames of 3012 ticks with a 3003 and a 3021 every
        // ten: libavformat's guess is 359/12.
        NameCase{"uneven_frames", "names-uneven.mov",
                 "-f lavfi -i testsrc2=size=64x48:rate=30 -frames:v 60 -c:v mpeg4 "
                 "-video_track_timescale 90000 -bsf:v \"setts=ts=N*3012-9*eq(mod(N\\,10)\\,5)\"",
                 nullptr, nullptr, {"/streams/0/r_frame_rate"}, "359/12 fps"}),
    [](const auto &info) { return std::string(info.param.name); });

// The key ffprobe names `artist` was `author` in this report before.
TEST(ProbeTags, TheArtistIsNotCalledAuthor) {
    const std::string path = MakeFixture("names-artist.mp4",
                                         "-f lavfi -i sine=d=1 -c:a aac -metadata artist=Someone "
                                         "-metadata title=Song");
    const auto ours = hostrun::Mediahost("probe --json " + testsupport::ShellQuote(path));
    ASSERT_EQ(ours.status, 0) << ours.err;
    const json tags = ParseOrFail(ours.out, "our report")["format"]["tags"];
    EXPECT_FALSE(tags.contains("author")) << tags.dump();
    EXPECT_EQ(tags.value("artist", ""), "Someone");
}

}  // namespace
