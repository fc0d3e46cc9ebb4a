// GetTrackStatus and GetMediaSampleCount: a track whose format no decoder
// reads, or whose media lies in another file, says so before anything is
// drawn or converted, and an empty track counts no samples.
#include "tests/common/fixtures/undecodable_movies.h"
#include "tests/qtml/support/drawing_checks.h"
#include "tests/qtml/support/movie_fixtures.h"
#include "platform/qtml/qtml_testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using qtmlread::OpenMovie;

struct StatusCase {
    const char *name;
    std::string (*fixture)();
    std::vector<ComponentResult> status;  // per track, in order
    std::vector<int32_t> samples;         // per track: -1 for "some"
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

class TrackStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(TrackStatus, SaysWhichTracksCanPlay) {
    const StatusCase &c = GetParam();
    OpenMovie m(c.fixture());
    ASSERT_EQ(m.error(), noErr);
    ASSERT_EQ(GetMovieTrackCount(m.movie()), int32_t(c.status.size()));
    for (size_t i = 0; i < c.status.size(); ++i) {
        SCOPED_TRACE(i + 1);
        Track track = GetMovieIndTrack(m.movie(), int32_t(i + 1));
        EXPECT_EQ(GetTrackStatus(track), c.status[i]);
        const int32_t count = GetMediaSampleCount(GetTrackMedia(track));
        EXPECT_EQ(GetMoviesError(), noErr);
        if (c.samples[i] < 0) {
            EXPECT_GT(count, 0);
        } else {
            EXPECT_EQ(count, c.samples[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, TrackStatus,
    testing::Values(
        StatusCase{"Plain", undecodable::PlainMovie, {noErr, noErr}, {25, -1}},
        StatusCase{"NoVideoDecoder", undecodable::NoVideoDecoderMovie, {noCodecErr, noErr}, {25, -1}},
        StatusCase{"NoSoundDecoder", undecodable::NoSoundDecoderMovie, {noErr, noCodecErr}, {25, -1}},
        StatusCase{"VideoDecoderRefuses", undecodable::VideoDecoderRefusesMovie, {noCodecErr, noErr},
                   {25, -1}},
        StatusCase{"SoundDecoderRefuses", undecodable::SoundDecoderRefusesMovie, {noErr, noCodecErr},
                   {25, -1}},
        StatusCase{"EmptyTrack", undecodable::EmptyTrackMovie, {noErr, noErr, noErr}, {-1, 0, -1}},
        // Without its key nothing decodes encrypted media.
        StatusCase{"Encrypted", undecodable::EncryptedMovie, {noCodecErr, noCodecErr}, {50, -1}},
        // Media in another file cannot be found: it is never opened. A URL
        // without a location is the file itself, as readers take it.
        StatusCase{"VideoElsewhere", undecodable::VideoElsewhereMovie,
                   {couldNotResolveDataRef, noErr}, {0, -1}},
        StatusCase{"AllElsewhere", undecodable::AllElsewhereMovie,
                   {couldNotResolveDataRef, couldNotResolveDataRef}, {0, 0}},
        StatusCase{"VideoAtUrl", undecodable::VideoAtUrlMovie, {couldNotResolveDataRef, noErr},
                   {25, -1}},
        StatusCase{"VideoUrlWithoutLocation", undecodable::VideoUrlWithoutLocationMovie,
                   {noErr, noErr}, {25, -1}},
        // Text has nothing to decode.
        StatusCase{"Text", qtmlread::TextTrackMovie, {noErr, noErr}, {-1, -1}}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// A media's handler says whether its samples are protected and whether they
// may be played here: encrypted media are protected and, with no key at
// hand, never authorised.
TEST(MediaHandlers, SayWhichMediaAreProtected) {
    struct Case {
        const char *name;
        std::string (*fixture)();
        Boolean encrypted;  // every track
    };
    for (const Case &c : {Case{"plain", undecodable::PlainMovie, false},
                          Case{"encrypted", undecodable::EncryptedMovie, true},
                          Case{"encrypted pictures", undecodable::EncryptedVideoMovie, true},
                          Case{"encrypted sound", undecodable::EncryptedSoundMovie, true}}) {
        SCOPED_TRACE(c.name);
        OpenMovie m(c.fixture());
        ASSERT_EQ(m.error(), noErr);
        for (int32_t i = 1; i <= GetMovieTrackCount(m.movie()); ++i) {
            MediaHandler handler = GetMediaHandler(GetTrackMedia(GetMovieIndTrack(m.movie(), i)));
            ASSERT_NE(handler, nullptr);
            Boolean isProtected = 2, isAuthorized = 2;
            ByteCount used = 0;
            EXPECT_EQ(QTGetComponentProperty(handler, kQTPropertyClass_DRM, kQTDRMPropertyID_IsProtected,
                                             sizeof isProtected, &isProtected, &used),
                      noErr);
            EXPECT_EQ(used, sizeof isProtected);
            EXPECT_EQ(QTGetComponentProperty(handler, kQTPropertyClass_DRM, kQTDRMPropertyID_IsAuthorized,
                                             sizeof isAuthorized, &isAuthorized, nullptr),
                      noErr);
            EXPECT_EQ(isProtected, c.encrypted);
            EXPECT_EQ(isAuthorized, !c.encrypted);
            // The same handler each time; it is the media's, not the caller's.
            EXPECT_EQ(GetMediaHandler(GetTrackMedia(GetMovieIndTrack(m.movie(), i))), handler);
            EXPECT_NE(CloseComponent(handler), noErr);
            // Other properties are not the handler's.
            EXPECT_EQ(QTGetComponentProperty(handler, kQTPropertyClass_DRM, QT_FOURCC('x', 'x', 'x', 'x'),
                                             sizeof isProtected, &isProtected, nullptr),
                      kQTPropertyNotSupportedErr);
        }
    }
    EXPECT_EQ(GetMediaHandler(nullptr), nullptr);
    EXPECT_EQ(QTGetComponentProperty(nullptr, kQTPropertyClass_DRM, kQTDRMPropertyID_IsProtected, 1,
                                     nullptr, nullptr),
              badComponentInstance);
}

TEST(TrackStatusCalls, RefuseWhatIsNoTrackOrMedia) {
    EXPECT_EQ(GetTrackStatus(nullptr), invalidTrack);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(GetMediaSampleCount(nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
}

// As QuickTime 7 documents GetTrackStatus (the switch on): the error a
// track met while playing, so none before it plays, and once its pictures
// could not be drawn the decompressor's error.
TEST(TrackStatusAsQuickTime7, NoErrorBeforePlayingThenTheDrawingsError) {
    QTMLTestSetQuickTime7TrackStatus(1);
    {
        OpenMovie m(undecodable::VideoDecoderRefusesMovie());
        ASSERT_EQ(m.error(), noErr);
        Track video = GetMovieIndTrack(m.movie(), 1);
        Track sound = GetMovieIndTrack(m.movie(), 2);
        EXPECT_EQ(GetTrackStatus(video), noErr);
        EXPECT_EQ(GetTrackStatus(sound), noErr);
        qtmlread::MovieWorld world(m.movie(), 64, 48);
        ASSERT_EQ(world.error(), noErr);
        world.DrawI420(0);
        EXPECT_NE(GetMoviesError(), noErr);
        EXPECT_EQ(GetTrackStatus(video), codecErr);
        EXPECT_EQ(GetTrackStatus(sound), noErr) << "the sound did not play";
    }
    QTMLTestSetQuickTime7TrackStatus(0);
}

}  // namespace
