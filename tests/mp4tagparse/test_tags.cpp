// CMp4TagParse on real files: iTunes-style tags, QuickTime user-data tags,
// tags of other containers, files without tags and files that are no movie
// at all. QuickTime-family files are read from their tag boxes alone.
#include "mp4tagparse/Mp4TagParse.h"
#include "platform/mp4tagparse/tag_boxes.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <string>

namespace {

using testsupport::FixturePath;
using testsupport::MakeFixture;

const std::string kSound = "-f lavfi -i anullsrc=r=8000:cl=mono -t 0.1 ";
const std::string kTagArgs =
    " -metadata title='Title é' -metadata artist='Some Artist' -metadata album='An Album'"
    " -metadata genre='Jazz' -metadata comment='A comment'";
const char *const kExpected[5] = {"Title é", "Some Artist", "An Album", "Jazz", "A comment"};

struct Tags {
    int found[5] = {};
    std::string text[5];
};

Tags ReadAll(const std::string &path) {
    CMp4TagParse parser(path.c_str());
    Tags tags;
    int (CMp4TagParse::*const getters[5])(char **) = {
        &CMp4TagParse::MP4Get_metadata_name, &CMp4TagParse::MP4Get_metadata_artist,
        &CMp4TagParse::MP4Get_metadata_album, &CMp4TagParse::MP4Get_metadata_genre,
        &CMp4TagParse::MP4Get_metadata_comment};
    for (int i = 0; i < 5; ++i) {
        char *value = nullptr;
        tags.found[i] = (parser.*getters[i])(&value);
        if (tags.found[i]) {
            EXPECT_NE(value, nullptr) << "tag " << i;
            if (value) tags.text[i] = value;
        } else {
            EXPECT_EQ(value, nullptr) << "a missing tag leaves the pointer alone";
        }
    }
    return tags;
}

struct TaggedCase {
    std::string name;
    std::string fixture;
    std::string ffmpegArgs;

    friend void PrintTo(const TaggedCase &c, std::ostream *os) { *os << c.name; }
};

class TaggedFile : public ::testing::TestWithParam<TaggedCase> {};

TEST_P(TaggedFile, ReadsAllFiveTags) {
    const TaggedCase &c = GetParam();
    const Tags tags = ReadAll(MakeFixture(c.fixture, c.ffmpegArgs));
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(tags.found[i], 0) << "tag " << i;
        EXPECT_EQ(tags.text[i], kExpected[i]) << "tag " << i;
    }
}

// mp4 stores iTunes-style 'ilst' tags, mov QuickTime user-data strings.
INSTANTIATE_TEST_SUITE_P(
    Containers, TaggedFile,
    ::testing::Values(TaggedCase{"itunes", "tags_itunes.mp4", kSound + "-c:a aac" + kTagArgs},
                      TaggedCase{"udta", "tags_udta.mov", kSound + "-c:a pcm_s16be" + kTagArgs},
                      TaggedCase{"udta_with_video", "tags_video.mov",
                                 "-f lavfi -i testsrc=size=32x32:rate=5 -t 0.4 -c:v mjpeg" +
                                     kTagArgs},
                      TaggedCase{"matroska", "reader_tags.mkv", kSound + "-c:a pcm_s16le" + kTagArgs}),
    [](const auto &info) { return info.param.name; });

TEST(Tags, SomeTagsPresentOthersMissing) {
    const Tags tags = ReadAll(
        MakeFixture("tags_partial.mov", kSound + "-c:a pcm_s16be -metadata title=OnlyTitle"));
    EXPECT_NE(tags.found[0], 0);
    EXPECT_EQ(tags.text[0], "OnlyTitle");
    for (int i = 1; i < 5; ++i) EXPECT_EQ(tags.found[i], 0) << "tag " << i;
}

TEST(Tags, FilesWithoutTagsHaveNone) {
    const std::string notAMovie = FixturePath("reader_not_a_movie.mov");
    std::ofstream(notAMovie) << "this is plain text, not a movie\n";
    const std::string untagged =
        MakeFixture("tags_none.mov", kSound + "-c:a pcm_s16be -map_metadata -1");
    for (const std::string &path : {untagged, notAMovie, FixturePath("reader_missing_file.mov")}) {
        const Tags tags = ReadAll(path);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(tags.found[i], 0) << path << " tag " << i;
    }
}

// Boxes 'size' bytes long of `type` holding `body`.
std::string BoxOf(const char *type, const std::string &body) {
    const uint32_t size = uint32_t(body.size() + 8);
    std::string box = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return box + type + body;
}

// User data after the movie header, at the file's top level, is read too
// (libavformat's last title wins), so such a file is read whole.
TEST(Tags, UserDataOutsideTheMovieHeaderCounts) {
    const std::string path = FixturePath("tags_root_udta.mov");
    {
        std::ifstream in(MakeFixture("tags_udta.mov", kSound + "-c:a pcm_s16be" + kTagArgs), std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
        const std::string text = "Root Title";
        // A QuickTime text: 16-bit length, 16-bit language, then the text.
        const std::string string = std::string{char(0), char(text.size()), char(0x55), char(0xC4)} + text;
        out << BoxOf("udta", BoxOf("\xA9nam", string));
    }
    std::string movie;
    EXPECT_FALSE(tagboxes::GatherTagBoxes(path.c_str(), &movie));
    const Tags tags = ReadAll(path);
    EXPECT_EQ(tags.text[0], "Root Title");
    EXPECT_EQ(tags.text[1], kExpected[1]);
}

// The tags of a movie are gathered without its tracks: a few hundred bytes
// for a movie of a thousand samples. Other files are read whole.
TEST(Tags, TagBoxesLeaveTheTracksOut) {
    const std::string path = MakeFixture(
        "tags_long.mp4", "-f lavfi -i testsrc=size=32x32:rate=50 -f lavfi -i anullsrc=r=8000:cl=mono -t 20 "
                            "-c:v mpeg4 -c:a aac -movflags +faststart" + kTagArgs);
    std::string movie;
    ASSERT_TRUE(tagboxes::GatherTagBoxes(path.c_str(), &movie));
    EXPECT_EQ(movie.find("trak"), std::string::npos);
    EXPECT_NE(movie.find("ilst"), std::string::npos);
    EXPECT_LT(movie.size(), 2048u);

    const std::string notAMovie = FixturePath("reader_not_a_movie.mov");
    std::ofstream(notAMovie) << "this is plain text, not a movie\n";
    for (const std::string &other : {MakeFixture("reader_tags.mkv", kSound + "-c:a pcm_s16le" + kTagArgs), notAMovie})
        EXPECT_FALSE(tagboxes::GatherTagBoxes(other.c_str(), &movie)) << other;
}

TEST(Tags, TextsStayValidUntilTheObjectGoes) {
    const std::string path = MakeFixture("tags_itunes.mp4", kSound + "-c:a aac" + kTagArgs);
    CMp4TagParse parser(path.c_str());
    char *title = nullptr, *artist = nullptr;
    ASSERT_TRUE(parser.MP4Get_metadata_name(&title));
    ASSERT_TRUE(parser.MP4Get_metadata_artist(&artist));
    char *again = nullptr;
    ASSERT_TRUE(parser.MP4Get_metadata_name(&again));
    EXPECT_STREQ(title, kExpected[0]);
    EXPECT_STREQ(artist, kExpected[1]);
    EXPECT_EQ(again, title);
}

}  // namespace
