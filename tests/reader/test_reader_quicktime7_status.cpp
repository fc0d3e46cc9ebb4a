// What the reader takes from the QuickTime services about a track it cannot
// read, on these services (GetTrackStatus tells before anything plays, as
// their Gestalt selector 'qsTS' says) and on QuickTime 7 (it tells only the
// errors a track met while playing): the same tracks are found unreadable,
// through FindCodec and the sound converter there; a picture decompressor
// that refuses its track's set-up is found when the track plays, and the
// reading then stops with a line, never with pictures left out unsaid.
#include "tests/reader/reader_movies.h"

#include "tests/common/comparing/ffmpeg_reference.h"
#include "platform/qtml/qtml_testing.h"
#include "tests/common/fixtures/undecodable_movies.h"

#include <ostream>

namespace {

using readertest::DescribedMovie;

// Runs a test under QuickTime 7's track status, and restores the services'.
class AsQuickTime7 {
public:
    explicit AsQuickTime7(bool on) { QTMLTestSetQuickTime7TrackStatus(on ? 1 : 0); }
    ~AsQuickTime7() { QTMLTestSetQuickTime7TrackStatus(0); }
};

TEST(TrackStatusSelector, AnsweredByTheseServicesOnly) {
    SInt32 response = 0;
    EXPECT_EQ(Gestalt(QT_FOURCC('q', 's', 'T', 'S'), &response), noErr);
    EXPECT_EQ(response & 1, 1);
    EXPECT_TRUE(TrackStatusSaysBeforePlaying());
    AsQuickTime7 qt7(true);
    EXPECT_EQ(Gestalt(QT_FOURCC('q', 's', 'T', 'S'), &response), gestaltUndefSelectorErr);
    EXPECT_FALSE(TrackStatusSaysBeforePlaying());
}

TEST(FindCodecCall, SaysWhichPictureTypesHaveADecompressor) {
    const struct {
        CodecType type;
        OSErr result;
    } cases[] = {
        {QT_FOURCC('a', 'v', 'c', '1'), noErr}, {QT_FOURCC('j', 'p', 'e', 'g'), noErr},
        {kYUV420CodecType, noErr},              {QT_FOURCC('F', 'F', 'V', '1'), noErr},  // an AVI code
        {QT_FOURCC('v', 'v', 'c', '1'), noCodecErr}, {QT_FOURCC('z', 'z', 'z', 'z'), noCodecErr},
    };
    for (const auto &c : cases) {
        DecompressorComponent decompressor = nullptr;
        EXPECT_EQ(FindCodec(c.type, anyCodec, nullptr, &decompressor), c.result) << c.type;
        EXPECT_EQ(decompressor != nullptr, c.result == noErr) << c.type;
    }
}

struct StatusCase {
    const char *name;
    std::string (*fixture)();
    int32_t track;         // the one that cannot be read
    const char *notRead;   // on these services and on QuickTime 7 alike
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

class UnreadableOnEither : public testing::TestWithParam<StatusCase> {};

TEST_P(UnreadableOnEither, IsFoundBeforeAnythingPlays) {
    const StatusCase &c = GetParam();
    for (const bool qt7 : {false, true}) {
        SCOPED_TRACE(qt7 ? "QuickTime 7" : "these services");
        AsQuickTime7 conventions(qt7);
        testing::internal::CaptureStderr();
        DescribedMovie movie(c.fixture());
        const std::string warned = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(movie.opened);
        ASSERT_GE(movie.tracks.size(), size_t(c.track));
        EXPECT_STREQ(movie.tracks[size_t(c.track - 1)].notRead, c.notRead);
        EXPECT_NE(warned.find("Track " + std::to_string(c.track) + " ("), std::string::npos) << warned;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, UnreadableOnEither,
    testing::Values(
        StatusCase{"NoVideoDecoder", undecodable::NoVideoDecoderMovie, 1, "no decoder for 'vvc1'"},
        StatusCase{"NoSoundDecoder", undecodable::NoSoundDecoderMovie, 2, "no decoder for 'fpcm'"},
        StatusCase{"UnknownSoundCode", undecodable::UnknownSoundCodeMovie, 2, "no decoder for 'xyza'"},
        StatusCase{"SoundDecoderRefuses", undecodable::SoundDecoderRefusesMovie, 2,
                   "no decoder for 'alac'"},
        // The error the track meets as the movie is made, on either.
        StatusCase{"VideoMediaElsewhere", undecodable::VideoElsewhereMovie, 1,
                   "its media is in another file"}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// A decompressor that is there but refuses the track's set-up: these
// services say so before the track plays; QuickTime 7 says so as the error
// the track met playing, and the reading stops there with a line.
TEST(RefusingDecompressor, OnQuickTime7IsFoundWhenTheTrackPlays) {
    {
        testing::internal::CaptureStderr();
        DescribedMovie movie(undecodable::VideoDecoderRefusesMovie());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(movie.opened);
        EXPECT_STREQ(movie.tracks[0].notRead, "no decoder for 'hev1'");
    }
    AsQuickTime7 qt7(true);
    DescribedMovie movie(undecodable::VideoDecoderRefusesMovie());
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks[0].kind, QT_KIND_VIDEO);
    EXPECT_STREQ(movie.tracks[0].notRead, "") << "QuickTime 7 tells nothing before it plays";
    ASSERT_EQ(movie.reader.BeginVideo(&movie.info), 0);
    std::vector<uint8_t> picture(size_t(movie.info.width) * movie.info.height * 2);
    int32_t size = 0;
    int64_t start = 0, duration = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(movie.reader.ReadVideoFrame(0, picture.data(), &size, &start, &duration), -1);
    // libavcodec's own log may come first; the reader's line is the last.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "Track 1 (video) cannot be decoded: its pictures are not read.\n";
    ASSERT_GE(err.size(), line.size()) << err;
    EXPECT_EQ(err.substr(err.size() - line.size()), line);
    EXPECT_NE(movie.reader.videoReadError, noErr);
    movie.reader.EndVideo();
}

// Sound held in a track of another media type (as QuickTime's importers
// give muxed sound, 'MPEG') counts by its audio characteristic: it is
// described and read as sound, or left out with the usual line.
class SoundOfAnotherType : public testing::Test {
protected:
    void SetUp() override { QTMLTestSetSoundMediaType(QT_FOURCC('M', 'P', 'E', 'G')); }
    void TearDown() override { QTMLTestSetSoundMediaType(0); }
};

TEST_F(SoundOfAnotherType, IsReadAsSound) {
    DescribedMovie movie(readertest::AvMovie());
    ASSERT_TRUE(movie.opened);
    const QTTrackInfo *sound = movie.Track(QT_KIND_AUDIO);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->trackIndex, 2);
    EXPECT_EQ(sound->chosen, 1);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_NE(movie.info.hasAudio, 0);
    // Its sound, as ffmpeg decodes it.
    ASSERT_EQ(movie.reader.BeginAudio(), 0);
    std::vector<uint8_t> got, block(kQTMaxAudioBlockBytes);
    for (int reads = 0; reads < 1000; ++reads) {
        uint32_t bytes = 0;
        int64_t position = 0;
        const int r = movie.reader.ReadAudio(block.data(), &bytes, &position);
        if (r == 1) break;
        ASSERT_EQ(r, 0);
        got.insert(got.end(), block.begin(), block.begin() + bytes);
    }
    movie.reader.EndAudio();
    const std::vector<uint8_t> expected = ffref::Decode(readertest::AvMovie(), "a:0", "s16le");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected);
}

TEST_F(SoundOfAnotherType, WithoutDecoderIsLeftOutWithItsLine) {
    testing::internal::CaptureStderr();
    DescribedMovie movie(undecodable::NoSoundDecoderMovie());
    const std::string warned = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);
    EXPECT_EQ(movie.tracks[1].kind, QT_KIND_AUDIO);
    EXPECT_STREQ(movie.tracks[1].notRead, "no decoder for 'fpcm'");
    EXPECT_NE(warned.find("Track 2 (sound, format 'fpcm') cannot be decoded: it is left out.\n"),
              std::string::npos)
        << warned;
    EXPECT_EQ(movie.info.hasAudio, 0);
}

}  // namespace
