// The --vcodec/--acodec names, the host codec ids they stand for, and the
// picture sizes the host itself refuses.
#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "hostav/host_framework.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mediahost {
namespace {

// An output format as a module registers it: its defaults are ids of the
// module's own, which the host learns only from this record.
AVOutputFormat QtFormat(int video_codec, int audio_codec) {
    AVOutputFormat format{};
    format.name = "qt";
    format.video_codec = video_codec;
    format.audio_codec = audio_codec;
    return format;
}

constexpr int kModuleVideoId = 0x7654321, kModuleAudioId = 0x1234567;

// What every name stores is walked through the module in
// tests/qt_plugin/test_codec_name_binding.cpp; here, that the names standing
// for the format's defaults take them from the registered record, whatever
// ids the module gave them.
TEST(CodecChoice, DefaultNamesTakeTheRecordsIds) {
    const AVOutputFormat qt = QtFormat(kModuleVideoId, kModuleAudioId);
    int id = 0;
    EXPECT_TRUE(VideoCodecId(qt, "y420", &id));
    EXPECT_EQ(id, kModuleVideoId);
    EXPECT_TRUE(AudioCodecId(qt, "qdm2", &id));
    EXPECT_EQ(id, kModuleAudioId);
}

TEST(CodecChoice, UnknownAndCrossKindNamesAreRefused) {
    const AVOutputFormat qt = QtFormat(kModuleVideoId, kModuleAudioId);
    int id = -1;
    EXPECT_FALSE(VideoCodecId(qt, "twos", &id));
    EXPECT_FALSE(AudioCodecId(qt, "mp4v", &id));
    EXPECT_FALSE(VideoCodecId(qt, "MP4V", &id));
    EXPECT_FALSE(VideoCodecId(qt, "", &id));
    EXPECT_EQ(id, -1);
}

// A format that names no default codecs leaves the module's own names without
// an id; the host's own names still stand for theirs.
TEST(CodecChoice, ModuleNamesNeedTheFormatsDefaults) {
    const AVOutputFormat bare = QtFormat(CODEC_ID_NONE, CODEC_ID_NONE);
    int id = -1;
    EXPECT_FALSE(VideoCodecId(bare, "y420", &id));
    EXPECT_FALSE(AudioCodecId(bare, "qdm2", &id));
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(VideoCodecId(bare, "mp4v", &id));
    EXPECT_EQ(id, 1001);
    EXPECT_TRUE(AudioCodecId(bare, "twos", &id));
    EXPECT_EQ(id, 76);
}

struct SizeCase {
    const char *name;
    int width, height;
    const char *refusal;  // the line for a size the format does not take; "" when it does
};

// Cases print by name in test listings.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name << " " << c.width << "x" << c.height; }

class PictureSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizeTest, TheFormatsSizesOrALineNamingThem) {
    const SizeCase &c = GetParam();
    EXPECT_EQ(PictureSizeProblem(c.name, c.width, c.height), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizeTest,
    testing::Values(
        // Formats whose encoders take any size, odd ones too.
        SizeCase{"mp4v", 321, 241, ""}, SizeCase{"jpeg", 17, 9, ""}, SizeCase{"mjpa", 1, 1, ""},
        SizeCase{"mjpb", 17, 9, ""}, SizeCase{"svq1", 17, 9, ""}, SizeCase{"raw", 320, 239, ""},
        SizeCase{"y420", 5, 3, ""},
        // H.261 and H.263: their standard sizes only.
        SizeCase{"h261", 176, 144, ""}, SizeCase{"h261", 352, 288, ""},
        SizeCase{"h261", 177, 144, "h261 takes 176x144 or 352x288, not 177x144"},
        SizeCase{"h263", 128, 96, ""}, SizeCase{"h263", 1408, 1152, ""},
        SizeCase{"h263", 144, 176,
                 "h263 takes 128x96, 176x144, 352x288, 704x576 or 1408x1152, not 144x176"},
        SizeCase{"h263", 17, 9,
                 "h263 takes 128x96, 176x144, 352x288, 704x576 or 1408x1152, not 17x9"},
        // Cinepak: multiples of 4.
        SizeCase{"cinepak", 20, 12, ""},
        SizeCase{"cinepak", 18, 12, "cinepak takes widths and heights that are multiples of 4, not 18x12"},
        SizeCase{"cinepak", 20, 9, "cinepak takes widths and heights that are multiples of 4, not 20x9"},
        // The largest sides the encoders code, and SVQ1's budget of blocks.
        SizeCase{"mp4v", 8191, 64, ""},
        SizeCase{"mp4v", 8192, 64, "mp4v takes pictures of up to 8191 pixels a side, not 8192x64"},
        SizeCase{"svq1", 2560, 1440, ""},
        SizeCase{"svq1", 4096, 64, "svq1 takes pictures of up to 4095 pixels a side, not 4096x64"},
        SizeCase{"svq1", 3840, 2160,
                 "svq1 takes pictures of up to 29824 blocks of 16x16 pixels, not 3840x2160 "
                 "(32400)"}));

TEST(CodecChoice, SoundRefusalsSayTheRule) {
    const struct {
        const char *name;
        int channels;
        const char *problem;
    } cases[] = {
        {"mac3", 1, ""},
        {"mac6", 2, ""},
        {"mac3", 6, "mac3 takes 1 or 2 channels, not 6"},
        {"mac6", 3, "mac6 takes 1 or 2 channels, not 3"},
        {"twos", 6, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SoundChannelsProblem(c.name, c.channels), c.problem) << c.name << " " << c.channels;
}

}  // namespace
}  // namespace mediahost
