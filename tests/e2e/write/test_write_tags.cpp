// Tags carried from the input into the qt output, and --metadata setting or
// removing them: read back by ffprobe and by `mediahost probe`.
#include "tests/common/running/mediahost_run.h"
#include "tests/common/fixtures/movie_checks.h"
#include "tests/common/running/test_support.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace {

using testsupport::MakeFixture;
using testsupport::ShellQuote;
using Tags = std::map<std::string, std::string>;

// Has characters of two and three bytes in UTF-8 (ü, ß and the dash), so a title stored in a
// narrower character set or cut inside a character would not match.
const char kTitle[] = "Grüße – ein Test";

// Sets exactly the five keys that FfprobeTags picks out; a key added to one belongs in the other
// and in the expected maps below.
std::string TaggedSource() {
    return MakeFixture("wt-tagged.mov",
                       "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=d=1 -t 1 "
                       "-c:v mpeg4 -c:a pcm_s16le -metadata \"title=" + std::string(kTitle) +
                           "\" -metadata artist=Someone -metadata album=Album "
                           "-metadata genre=Jazz -metadata \"comment=two words\"");
}

// The five tags as ffprobe shows them (other keys, such as the encoder, left out).
Tags FfprobeTags(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -of json -show_entries format_tags " + ShellQuote(path),
                     &out);
    Tags tags;
    // With exceptions turned off, output that isn't JSON gives a discarded value and so an empty
    // map, which the callers' checks then report as missing tags.
    const auto json = nlohmann::json::parse(out, nullptr, false);
    if (json.is_discarded() || !json.contains("format") || !json["format"].contains("tags"))
        return tags;
    for (const char *key : {"title", "artist", "album", "genre", "comment"})
        if (json["format"]["tags"].contains(key)) tags[key] = json["format"]["tags"][key];
    return tags;
}

// The tags `mediahost probe --json` shows.
Tags MediahostTags(const std::string &path) {
    const auto r = hostrun::Mediahost("probe --json " + ShellQuote(path));
    Tags tags;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    if (json.is_discarded() || !json.contains("format") || !json["format"].contains("tags"))
        return tags;
    // Takes every key, unlike FfprobeTags, so comparing two files this way covers tags beyond the
    // five. The values have to be JSON strings: converting another type throws.
    for (const auto &item : json["format"]["tags"].items()) tags[item.key()] = item.value();
    return tags;
}

TEST(WriteTags, TheInputsTagsAreReadBackTheSame) {
    scratch::Folder dir("wt-carry");
    const std::string out = dir.File("out.mov");
    const auto r = hostrun::Convert("--quiet", TaggedSource(), out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Tags source = FfprobeTags(TaggedSource());
    // Makes sure that the source really has all five tags, or the next comparison could pass with
    // tags missing on both sides.
    ASSERT_EQ(source.size(), 5u);
    EXPECT_EQ(FfprobeTags(out), source);
    EXPECT_EQ(MediahostTags(out), MediahostTags(TaggedSource()));
    // The line above only shows that both files read alike; this one ties the title to its literal
    // text.
    EXPECT_EQ(MediahostTags(out)["title"], kTitle);
}

TEST(WriteTags, MetadataSetsOverridesAndRemoves) {
    const struct {
        const char *options;
        // The whole set, not just the changed keys, so a tag lost or altered by accident fails
        // too. The cases show that an empty value removes a tag, 'author' sets the artist, the
        // last of two settings wins, and only the first '=' splits key from value: "album=x=y"
        // gives "x=y".
        Tags expected;  // ffprobe's
    } cases[] = {
        {"--metadata title=Other", {{"title", "Other"}, {"artist", "Someone"}, {"album", "Album"},
                                    {"genre", "Jazz"}, {"comment", "two words"}}},
        {"--metadata title= --metadata comment=",
         {{"artist", "Someone"}, {"album", "Album"}, {"genre", "Jazz"}}},
        {"-metadata author=Me -metadata genre=", {{"title", kTitle}, {"artist", "Me"},
                                                 {"album", "Album"}, {"comment", "two words"}}},
        {"--metadata artist=A --metadata artist=B --metadata \"album=x=y\"",
         {{"title", kTitle}, {"artist", "B"}, {"album", "x=y"}, {"genre", "Jazz"},
          {"comment", "two words"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        scratch::Folder dir("wt-set");
        const std::string out = dir.File("out.mov");
        const auto r = hostrun::Convert(std::string("--quiet ") + c.options, TaggedSource(), out);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(FfprobeTags(out), c.expected);
    }
}

// The host's genre field holds 31 bytes: a longer genre is cut on a whole
// character.
TEST(WriteTags, ALongGenreIsCutOnACharacter) {
    scratch::Folder dir("wt-genre");
    const std::string out = dir.File("out.mov");
    // The text before the run of é takes 22 bytes, and each é takes two. Four of them end at byte
    // 30, and the fifth would need bytes 31 and 32, so 30 bytes is the longest whole cut within
    // 31.
    const std::string genre = "Musique électronique ééééééééééé";  // 44 bytes
    const auto r =
        hostrun::Convert("--quiet --metadata " + ShellQuote("genre=" + genre), TaggedSource(), out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string stored = FfprobeTags(out)["genre"];
    EXPECT_EQ(stored, genre.substr(0, 30));  // 31 would split an é
}

// The cases are an unknown key, a missing '=' and a valid tag asked of an output that isn't qt.
TEST(WriteTags, WrongUsesAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char *options;
        const char *out;
        const char *message;
    } cases[] = {
        {"--metadata year=1999", "x.mov", "no tag 'year'"},
        {"--metadata title", "x.mov", "KEY=VALUE, not 'title'"},
        {"--metadata title=x", "x.y4m", "qt output only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // A new folder for each case, so that the empty listing at the end speaks for this
        // conversion alone.
        scratch::Folder dir("wt-refused");
        const auto r = hostrun::Convert(std::string("--quiet ") + c.options, TaggedSource(),
                                   dir.File(c.out));
        // Status 2 is kept apart from the 1 that a conversion gives when it fails on its input, as
        // the Sorenson 3 and fine clock tests expect.
        EXPECT_EQ(r.status, 2) << "a usage error";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(hostrun::CountLines(r.err), 1) << r.err;
        EXPECT_TRUE(scratch::ListDir(dir.path()).empty());
    }
}

}  // namespace
