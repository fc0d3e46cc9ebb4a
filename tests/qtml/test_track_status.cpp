// GetTrackStatus and GetMediaSampleCount: a track whose format no decoder
// reads says so before anything is drawn or converted, and an empty track
// counts no samples.
#include "undecodable_movies.h"
#include "movie_fixtures.h"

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
        // Text has nothing to decode.
        StatusCase{"Text", qtmlread::TextTrackMovie, {noErr, noErr}, {-1, -1}}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST(TrackStatusCalls, RefuseWhatIsNoTrackOrMedia) {
    EXPECT_EQ(GetTrackStatus(nullptr), invalidTrack);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(GetMediaSampleCount(nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
}

}  // namespace
