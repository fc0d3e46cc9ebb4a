// mediahost probe with the system FFmpeg reader: ffprobe's keys and values.
#include "tests/common/running/test_support.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

using nlohmann::json;
using testsupport::MakeFixture;
using testsupport::ShellQuote;
using ffref::Ffprobe;
using hostrun::Mediahost;

// Other tests count on these numbers: 0.4 s at 25 fps gives 10 pictures, and the five tags are
// compared word for word. Changing the size, rate, length or tags here means changing what they
// expect.
std::string TaggedFixture() {
    return MakeFixture("x_tagged.mp4",
                       "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 "
                       "-f lavfi -i sine=sample_rate=22050:duration=0.4 -ac 2 "
                       "-pix_fmt yuv420p -c:v mpeg4 -c:a aac "
                       "-metadata title='A Title' -metadata artist=Someone -metadata album=Album "
                       "-metadata genre=Jazz -metadata comment='Said so'");
}

// A failed run is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. Parsing is told not to throw, so output that is not JSON comes back as a discarded value,
// which callers have to rule out before indexing into it.
json ProbeJson(const std::string &options, const std::string &file) {
    const auto r = Mediahost("probe --input-format host --json " + options + " " + ShellQuote(file));
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

TEST(HostProbe, JsonHasFfprobesKeysAndValues) {
    const std::string in = TaggedFixture();
    const json j = ProbeJson("", in);
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j["streams"].size(), 2u);
    const json &v = j["streams"][0];
    EXPECT_EQ(v["index"], 0);
    EXPECT_EQ(v["codec_type"], "video");
    EXPECT_EQ(v["codec_name"], "mpeg4");
    EXPECT_EQ(v["width"], 64);
    EXPECT_EQ(v["height"], 48);
    EXPECT_TRUE(v.contains("id"));
    const json &a = j["streams"][1];
    EXPECT_EQ(a["codec_type"], "audio");
    EXPECT_EQ(a["sample_rate"], "22050");  // a string, as ffprobe prints it
    EXPECT_EQ(a["channels"], 2);
    // Compared with what ffprobe prints for the same file rather than with 0.4, since encoded
    // sound need not end exactly where the pictures do. The two are equal only if the JSON value
    // is a string too.
    EXPECT_EQ(j["format"]["duration"], Ffprobe(in, "format=duration"));
    const std::map<std::string, std::string> tags = {{"title", "A Title"},
                                                     {"artist", "Someone"},
                                                     {"album", "Album"},
                                                     {"genre", "Jazz"},
                                                     {"comment", "Said so"}};
    for (const auto &tag : tags) EXPECT_EQ(j["format"]["tags"][tag.first], tag.second) << tag.first;
    EXPECT_FALSE(j.contains("packets"));
}

TEST(HostProbe, PacketsInMicrosecondsPerStream) {
    const std::string in = TaggedFixture();
    const json j = ProbeJson("--packets", in);
    ASSERT_TRUE(j.contains("packets"));
    // Both maps are keyed by stream index, because packets of the two streams share one array and
    // times need only rise within a stream.
    std::map<int, int> count;
    std::map<int, int64_t> last_pts;
    for (const json &p : j["packets"]) {
        const int s = p["stream_index"];
        const int64_t pts = p["pts"];
        // The first packet of a stream has nothing before it; without this check it would be
        // compared with the map's default 0, which a first picture at time 0 would fail.
        if (count[s] > 0) {
            EXPECT_GT(pts, last_pts[s]) << "stream " << s;
        }
        last_pts[s] = pts;
        ++count[s];
        EXPECT_GT(std::stoi(p["size"].get<std::string>()), 0);
    }
    EXPECT_EQ(count[0], 10);  // 0.4 s at 25 fps
    // At 25 fps a picture lasts 40000 microseconds, so the tenth starts at 9 * 40000.
    EXPECT_EQ(last_pts[0], 360000);
    EXPECT_EQ(j["packets"][0]["duration"].is_number(), true);
}

TEST(HostProbe, TextNamesStreamsDurationAndTags) {
    const auto r = Mediahost("probe --input-format host " + ShellQuote(TaggedFixture()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("video, mpeg4, 64x48"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("audio, aac, 22050 Hz, 2 channels"), std::string::npos) << r.out;
    // Matches the start of the number only, so further decimals may follow.
    EXPECT_NE(r.out.find("duration 0.4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("title: A Title"), std::string::npos) << r.out;
}

// Tags longer than the host's fields (511 bytes) are cut before a whole
// character, as the module cuts them: 300 two-byte characters keep 255.
TEST(HostProbe, LongTagsAreCutOnWholeCharacters) {
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
    // The leading "x" makes the two tags meet the limit differently. The title keeps 1 + 255 * 2 =
    // 511 bytes and fills it exactly; in the comment byte 511 would be the first half of the 256th
    // character, so only 510 bytes stay.
    const std::string in = MakeFixture(
        "x_long_tags.mov", "-f lavfi -i testsrc=size=32x32:rate=10:duration=0.2 -c:v mpeg4 "
                           "-metadata title=" + ShellQuote("x" + accents) +
                           " -metadata comment=" + ShellQuote(accents));
    std::string kept;
    for (int i = 0; i < 255; ++i) kept += "\xc3\xa9";
    const json j = ProbeJson("", in);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["format"]["tags"].value("title", ""), "x" + kept);
    EXPECT_EQ(j["format"]["tags"].value("comment", ""), kept);
}

TEST(HostProbe, BadFilesFailInOneLine) {
    const std::string text = testsupport::FixturePath("x_probe_notes.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // probe opens it.
    std::ofstream(text) << "not a movie at all\n";
    // One file that cannot be opened and one that opens but holds no movie must fail alike.
    for (const std::string &file : {std::string("/no/such/file.mp4"), text}) {
        const auto r = Mediahost("probe --input-format host --json " + ShellQuote(file));
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "") << file;
        // Searching backwards from position 0 can match only at the very start, so the line has to
        // open with the program's name and the file.
        EXPECT_EQ(r.err.rfind("mediahost: " + file, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
