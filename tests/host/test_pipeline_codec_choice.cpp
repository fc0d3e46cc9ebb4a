// The --vcodec/--acodec names, the host codec ids they stand for, and the
// picture sizes each video format allows.
#include "codec_choice.h"
#include "codec_ids.h"
#include "host_framework.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>

namespace mediahost {
namespace {

struct NameCase {
    const char *name;
    int id;
};

TEST(CodecChoice, VideoNamesStandForTheirHostIds) {
    // Most ids are plain numbers, so renumbering a codec fails here; y420 is compared with its
    // constant instead.
    const NameCase cases[] = {
        {"y420", static_cast<int>(CODEC_ID_MPEG4_QT)}, {"raw", 17}, {"jpeg", 14}, {"mjpa", 12},
        {"mjpb", 13}, {"h261", 4}, {"h263", 5}, {"svq1", 26}, {"svq3", 27}, {"cinepak", 54},
        {"mp4v", 1001}};
    for (const NameCase &c : cases) {
        // Cleared for each name, so an id left from the row before cannot pass for this one.
        int id = 0;
        EXPECT_TRUE(VideoCodecId(c.name, &id)) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    // The sizes must agree, so a name added to the program without a row here fails the test.
    EXPECT_EQ(VideoCodecNames().size(), std::size(cases));
}

TEST(CodecChoice, AudioNamesStandForTheirHostIds) {
    const NameCase cases[] = {{"twos", 76}, {"sowt", 75}, {"ulaw", 81}, {"alaw", 82},
                              {"mac3", 32}, {"mac6", 33},
                              {"qdm2", static_cast<int>(CODEC_ID_MPEG4AAC_QT)}};
    // The same two checks as for video: each name gives its id, and the count below catches names
    // without a row.
    for (const NameCase &c : cases) {
        int id = 0;
        EXPECT_TRUE(AudioCodecId(c.name, &id)) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    EXPECT_EQ(AudioCodecNames().size(), std::size(cases));
}

// Each lookup knows only its own kind and matches case exactly. A refused name must leave the
// caller's id untouched, which the -1 shows after all four calls.
TEST(CodecChoice, UnknownAndCrossKindNamesAreRefused) {
    int id = -1;
    EXPECT_FALSE(VideoCodecId("twos", &id));
    EXPECT_FALSE(AudioCodecId("mp4v", &id));
    EXPECT_FALSE(VideoCodecId("MP4V", &id));
    EXPECT_FALSE(VideoCodecId("", &id));
    EXPECT_EQ(id, -1);
}

struct SizeCase {
    const char *name;
    int width, height;
    bool allowed;
};

// Cases print by name in test listings.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name << " " << c.width << "x" << c.height; }

// The format name and the size travel together, since the same size can pass for one format and
// fail for another: 320x240 is fine for mp4v but not for h261.
class PictureSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizeTest, OnlyTheSizesTheFormatCodes) {
    const SizeCase &c = GetParam();
    // An empty string means the size is allowed; otherwise the text is the reason for the refusal.
    const std::string problem = PictureSizeProblem(c.name, c.width, c.height);
    EXPECT_EQ(problem.empty(), c.allowed) << problem;
    if (!c.allowed) {
        // The message has to name the format, as the size alone would not explain the refusal.
        EXPECT_NE(problem.find(c.name), std::string::npos) << problem;
    }
}

// 144x176 shows that width and height are not interchangeable for h263. The mp4v and raw refusals
// each have one odd side, 321 wide or 239 high, so both directions are covered.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureSizeTest,
                         testing::Values(SizeCase{"h261", 176, 144, true},
                                         SizeCase{"h261", 352, 288, true},
                                         SizeCase{"h261", 320, 240, false},
                                         SizeCase{"h263", 128, 96, true},
                                         SizeCase{"h263", 1408, 1152, true},
                                         SizeCase{"h263", 144, 176, false},
                                         SizeCase{"mp4v", 320, 240, true},
                                         SizeCase{"jpeg", 64, 48, true},
                                         SizeCase{"mp4v", 321, 240, false},
                                         SizeCase{"raw", 320, 239, false}));

}  // namespace
}  // namespace mediahost
