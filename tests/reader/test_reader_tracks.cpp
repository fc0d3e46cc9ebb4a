// Track descriptions against what ffprobe reports, and what a track that
// cannot be read is described as.
#include "tests/reader/reader_movies.h"

#include "tests/common/fixtures/undecodable_movies.h"
#include "tests/common/comparing/ffmpeg_reference.h"

#include <cstdlib>

namespace {

using readertest::DescribedMovie;
using testsupport::MakeFixture;

long ProbedLong(const std::map<std::string, std::string> &values, const char *key) {
    return values.count(key) ? atol(values.at(key).c_str()) : -1;
}

TEST(TrackInfo, VideoAndSoundAsFfprobeSeesThem) {
    const std::string path = readertest::AvMovie();
    DescribedMovie movie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);

    const QTTrackInfo *video = movie.Track(QT_KIND_VIDEO);
    ASSERT_NE(video, nullptr);
    const auto v = ffref::Probe(path, "v:0");
    EXPECT_EQ(video->trackIndex, 1);
    EXPECT_EQ(video->mediaDuration, ProbedLong(v, "duration_ts"));
    EXPECT_EQ("1/" + std::to_string(video->mediaTimeScale), v.at("time_base"));
    EXPECT_EQ(video->frameCount, ProbedLong(v, "nb_frames"));
    EXPECT_EQ(video->channels, 0);
    EXPECT_EQ(video->sampleRate, 0);

    const QTTrackInfo *sound = movie.Track(QT_KIND_AUDIO);
    ASSERT_NE(sound, nullptr);
    const auto a = ffref::Probe(path, "a:0");
    EXPECT_EQ(sound->trackIndex, 2);
    EXPECT_EQ(sound->mediaDuration, ProbedLong(a, "duration_ts"));
    EXPECT_EQ(sound->mediaTimeScale, 44100);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->sampleRate, 44100);
    EXPECT_EQ(sound->frameCount, 0);
    EXPECT_STREQ(sound->codecName, "16-bit little endian");
}

TEST(TrackInfo, SoundFormatsGetTheirNames) {
    struct Case {
        const char *fixture, *codec, *name;
    };
    const Case cases[] = {
        {"reader_ulaw.mov", "pcm_mulaw", "uLaw 2:1"},
        {"reader_alaw.mov", "pcm_alaw", "aLaw 2:1"},
        {"reader_ima4.mov", "adpcm_ima_qt", "IMA 4:1"},
        {"reader_u8.mov", "pcm_u8", "8-bit offset binary"},
    };
    for (const Case &c : cases) {
        DescribedMovie movie(MakeFixture(
            c.fixture, std::string("-f lavfi -i sine=f=500:r=8000 -t 0.2 -c:a ") + c.codec));
        ASSERT_TRUE(movie.opened) << c.fixture;
        const QTTrackInfo *sound = movie.Track(QT_KIND_AUDIO);
        ASSERT_NE(sound, nullptr) << c.fixture;
        EXPECT_STREQ(sound->codecName, c.name) << c.fixture;
        EXPECT_EQ(sound->channels, 1) << c.fixture;
        EXPECT_EQ(sound->sampleRate, 8000) << c.fixture;
    }
}

// A time code track is neither video nor sound: only where it lies in the
// movie and its format code are described, as ffprobe lists it.
TEST(TrackInfo, TimecodeTrackIsNeitherVideoNorSound) {
    const std::string path = MakeFixture(
        "reader_timecode.mov",
        "-f lavfi -i testsrc=size=32x32:rate=25 -t 0.2 -timecode 01:00:00:00 -c:v mpeg4");
    DescribedMovie movie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_GE(movie.tracks.size(), 2u);
    int others = 0;
    for (const QTTrackInfo &t : movie.tracks) {
        if (t.kind != 0) continue;
        ++others;
        const auto probed = ffref::Probe(path, "d:0");
        EXPECT_EQ(t.trackIndex, 2);
        EXPECT_EQ(t.formatCode, QT_FOURCC('t', 'm', 'c', 'd'));
        EXPECT_EQ(t.mediaDuration, ProbedLong(probed, "duration_ts"));
        EXPECT_EQ("1/" + std::to_string(t.mediaTimeScale), probed.at("time_base"));
        EXPECT_EQ(t.codecName[0], '\0');
        EXPECT_EQ(t.frameCount, 0);
        EXPECT_EQ(t.chosen, 0);
        EXPECT_EQ(t.notRead[0], '\0') << "only video and sound say why they are not read";
    }
    EXPECT_EQ(others, 1);
    EXPECT_NE(movie.Track(QT_KIND_VIDEO), nullptr);
}

}  // namespace

// A track that cannot be read is described with its kind and why it is
// not read, is never chosen, and the tracks after it are described as if
// it were not there.
TEST(TrackInfo, UnreadableTracksSayWhyAndTheNextOnesAreDescribed) {
    struct Case {
        const char *name;
        std::string (*fixture)();
        std::vector<int32_t> kinds;           // per track
        std::vector<std::string> notRead;     // per track
        std::vector<uint8_t> chosen;          // per track
    };
    const Case cases[] = {
        {"no video decoder", undecodable::NoVideoDecoderMovie, {QT_KIND_VIDEO, QT_KIND_AUDIO},
         {"no decoder for 'vvc1'", ""}, {0, 1}},
        {"no sound decoder", undecodable::NoSoundDecoderMovie, {QT_KIND_VIDEO, QT_KIND_AUDIO},
         {"", "no decoder for 'fpcm'"}, {1, 0}},
        {"empty track", undecodable::EmptyTrackMovie, {QT_KIND_VIDEO, QT_KIND_VIDEO, QT_KIND_AUDIO},
         {"", "no samples", ""}, {1, 0, 1}},
        // The second sound is chosen in the first one's place.
        {"first sound undecodable", undecodable::FirstSoundUndecodableMovie,
         {QT_KIND_VIDEO, QT_KIND_AUDIO, QT_KIND_AUDIO}, {"", "no decoder for 'fpcm'", ""}, {1, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        DescribedMovie m(c.fixture());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(m.opened);
        ASSERT_EQ(m.tracks.size(), c.kinds.size());
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(m.tracks[i].kind, c.kinds[i]);
            EXPECT_EQ(m.tracks[i].trackIndex, int32_t(i + 1));
            EXPECT_EQ(m.tracks[i].notRead, c.notRead[i]);
            EXPECT_EQ(m.tracks[i].chosen, c.chosen[i]);
        }
        EXPECT_EQ(m.reader.lastError, noErr);
    }
}
