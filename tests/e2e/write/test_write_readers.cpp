// What the qt output writes opens in every reader users have: ffmpeg,
// GStreamer, mediainfo and exiftool each find the whole length, every
// picture and the tags, for every format the qt output writes. Where a
// reader has no decoder for a format at all, the row says so (and the
// README's format table with it), and the rest of the movie still reads.
#include "tests/common/comparing/ffmpeg_reference.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/comparing/other_readers.h"
#include "tests/common/running/scratch_folders.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using testsupport::MakeFixture;

constexpr int kWidth = 176, kHeight = 144;  // a size H.261 and H.263 take
constexpr int kPictures = 25;               // one second at 25 per second

struct Sound {
    int rate, channels;
};
constexpr Sound kStereo22k{22050, 2};
constexpr Sound kMono44k{44100, 1};

std::string Source(Sound sound) {
    const std::string name = "wr-" + std::to_string(sound.rate) + "-" +
                             std::to_string(sound.channels) + ".mkv";
    return MakeFixture(name, "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i "
                             "sine=frequency=440:sample_rate=" +
                                 std::to_string(sound.rate) + " -t 1 -ac " +
                                 std::to_string(sound.channels) +
                                 " -pix_fmt yuv420p -c:v rawvideo -c:a pcm_s16le");
}

struct ReaderCase {
    const char *name;
    const char *options;  // the format asked for
    Sound sound;
    const char *videoTag, *audioTag;  // the sample descriptions' codes
    bool ffmpegDecodesVideo;          // false: no decoder for it in ffmpeg
    bool gstreamerDecodesVideo;       // false: none in GStreamer
    // Sound frames the sound may run past the picture's second: a format of
    // packets completes its last with silence.
    int64_t soundSlack = 0;
};

void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.name; }

// Every --vcodec and --acodec the qt output writes.
const ReaderCase kCases[] = {
    // name       options         sound       video   audio   ffmpeg GStreamer
    {"y420", "-c:v y420", kStereo22k, "y420", "twos", false, false},
    {"raw", "-c:v raw", kStereo22k, "raw ", "twos", true, true},
    {"jpeg", "-c:v jpeg", kStereo22k, "jpeg", "twos", true, true},
    {"mjpa", "-c:v mjpa", kStereo22k, "mjpa", "twos", true, true},
    {"mjpb", "-c:v mjpb", kStereo22k, "mjpb", "twos", true, true},
    {"h261", "-c:v h261", kStereo22k, "h261", "twos", true, false},
    {"h263", "-c:v h263", kStereo22k, "h263", "twos", true, true},
    {"svq1", "-c:v svq1", kStereo22k, "SVQ1", "twos", true, true},
    {"svq3", "-c:v svq3", kStereo22k, "SVQ3", "twos", true, true},
    {"cinepak", "-c:v cinepak", kStereo22k, "cvid", "twos", true, true},
    {"mp4v", "-c:v mp4v", kStereo22k, "mp4v", "twos", true, true},
    {"sowt", "-c:a sowt", kStereo22k, "mp4v", "sowt", true, true},
    {"ulaw", "-c:a ulaw", kStereo22k, "mp4v", "ulaw", true, true},
    {"alaw", "-c:a alaw", kStereo22k, "mp4v", "alaw", true, true},
    {"mac3_stereo", "-c:a mac3", kStereo22k, "mp4v", "MAC3", true, true},
    {"mac6_stereo", "-c:a mac6", kStereo22k, "mp4v", "MAC6", true, true},
    {"mac3_mono", "-c:a mac3", kMono44k, "mp4v", "MAC3", true, true},
    {"mac6_mono", "-c:a mac6", kMono44k, "mp4v", "MAC6", true, true},
    // Up to one packet of 4096 frames more: the sound's track is as long.
    {"qdm2_stereo", "-c:a qdm2", kStereo22k, "mp4v", "QDM2", true, true, 4096},
    {"qdm2_mono", "-c:a qdm2", kMono44k, "mp4v", "QDM2", true, true, 4096},
};

constexpr const char *kTags = "-metadata title='A Walk' -metadata artist=Ann -metadata comment=Hi";

std::string Tag(const std::map<std::string, std::string> &tags, const std::string &key) {
    const auto it = tags.find(key);
    return it == tags.end() ? "(none)" : it->second;
}

class WrittenForEveryReader : public testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override {
        const ReaderCase &c = GetParam();
        const auto r = hostrun::Convert(std::string("--quiet ") + c.options + " " + kTags,
                                        Source(c.sound), movie_);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    int64_t Samples() const { return GetParam().sound.rate; }  // one second
    int64_t SoundBytes() const { return Samples() * GetParam().sound.channels * 2; }
    // Whether `bytes` of sound are the second, or, for a format of packets,
    // less than a packet more.
    void ExpectSoundBytes(int64_t bytes) const {
        const int64_t slack = GetParam().soundSlack * GetParam().sound.channels * 2;
        EXPECT_GE(bytes, SoundBytes()) << "the whole length";
        EXPECT_LE(bytes, SoundBytes() + slack) << "the whole length";
    }
    // The movie's length: the second of pictures, or the sound's track.
    void ExpectDuration(double seconds) const {
        const double slack = double(GetParam().soundSlack) / GetParam().sound.rate;
        EXPECT_GE(seconds, 1.0 - 0.001);
        EXPECT_LE(seconds, 1.0 + slack + 0.001);
    }

    scratch::Folder dir_{"wr"};
    const std::string movie_ = dir_.File("out.mov");
};

TEST_P(WrittenForEveryReader, Ffmpeg) {
    const ReaderCase &c = GetParam();
    ExpectSoundBytes(int64_t(ffref::Decode(movie_, "a:0", "s16le").size()));
    const size_t pictures = ffref::Decode(movie_, "v:0", "rawvideo -pix_fmt yuv420p").size() /
                            (kWidth * kHeight * 3 / 2);
    EXPECT_EQ(pictures, c.ffmpegDecodesVideo ? size_t(kPictures) : 0u);
    const auto format = ffref::Probe(movie_, "format");
    ExpectDuration(std::stod(format.at("duration")));
    EXPECT_EQ(format.at("TAG:title"), "A Walk");
    EXPECT_EQ(format.at("TAG:artist"), "Ann");
    EXPECT_EQ(format.at("TAG:comment"), "Hi");
    EXPECT_EQ(ffref::Probe(movie_, "v:0").at("codec_tag_string"), std::string(c.videoTag));
}

TEST_P(WrittenForEveryReader, Gstreamer) {
    const ReaderCase &c = GetParam();
    const readers::GstDecoded sound = readers::GstreamerDecode(movie_, "audio");
    EXPECT_TRUE(sound.ok) << sound.error;
    ExpectSoundBytes(sound.bytes);
    EXPECT_EQ(Tag(sound.tags, "title"), "A Walk");
    EXPECT_EQ(Tag(sound.tags, "artist"), "Ann");
    EXPECT_EQ(Tag(sound.tags, "comment"), "Hi");
    const readers::GstDecoded pictures = readers::GstreamerDecode(movie_, "video");
    EXPECT_EQ(pictures.ok, c.gstreamerDecodesVideo) << pictures.error;
    if (c.gstreamerDecodesVideo) {
        EXPECT_EQ(pictures.bytes, int64_t(kPictures) * kWidth * kHeight * 3 / 2);
    } else {
        EXPECT_NE(pictures.error.find("missing a plug-in"), std::string::npos) << pictures.error;
    }
}

TEST_P(WrittenForEveryReader, Mediainfo) {
    const ReaderCase &c = GetParam();
    const readers::MediaInfo info = readers::ReadMediaInfo(movie_);
    ASSERT_TRUE(info.ok);
    ExpectDuration(info.duration);
    EXPECT_EQ(info.frames, kPictures);
    EXPECT_GE(info.samples, Samples());
    EXPECT_LE(info.samples, Samples() + c.soundSlack);
    // MPEG-4 Visual is named with its object type too ("mp4v-20").
    EXPECT_EQ(info.videoCodecId.substr(0, 4), c.videoTag);
    EXPECT_EQ(info.audioCodecId, c.audioTag);
    EXPECT_EQ(Tag(info.tags, "Title"), "A Walk");
    EXPECT_EQ(Tag(info.tags, "Performer"), "Ann");
    EXPECT_EQ(Tag(info.tags, "Comment"), "Hi");
}

// exiftool reads the movie's header and sample descriptions; it counts no
// pictures.
TEST_P(WrittenForEveryReader, Exiftool) {
    const ReaderCase &c = GetParam();
    const readers::ExifInfo info = readers::ReadExiftool(movie_);
    ASSERT_TRUE(info.ok);
    ExpectDuration(info.duration);
    EXPECT_EQ(info.compressor, c.videoTag);
    EXPECT_EQ(info.audioFormat, c.audioTag);
    EXPECT_EQ(Tag(info.tags, "Title"), "A Walk");
    EXPECT_EQ(Tag(info.tags, "Artist"), "Ann");
    EXPECT_EQ(Tag(info.tags, "Comment"), "Hi");
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenForEveryReader, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
