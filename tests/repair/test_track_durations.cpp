// A rebuilt track's length on the movie's clock, from its media's (the
// track header's duration) and from where its last sample shown ends (the
// duration of the edit carried over): rounded to the nearest movie unit,
// and saturated where a hostile reference's durations pass 64 bits.
#include "platform/qtml/repair/movie/movie_atom_writer.h"
#include "platform/qtml/repair/movie/sample_timing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace qtml::repair;

struct DurationCase {
    const char *what;
    int64_t media;          // media units
    uint32_t timeScale;     // the media's
    uint32_t movieScale;
    int64_t expected;       // movie units
};

const DurationCase kDurations[] = {
    {"ten seconds of 48 kHz sound", 480000, 48000, 600, 6000},
    {"half a movie unit rounds up", 1, 2, 1, 1},
    {"just under half rounds down", 999, 2000, 1, 0},
    {"just over half rounds up", 1001, 2000, 1, 1},
    {"no media", 0, 90000, 600, 0},
    {"media without a clock", 1000, 0, 600, 0},
    {"a movie without a clock", 1000, 90000, 0, 0},
    {"a product past 64 bits, exact", int64_t(1) << 60, 1000, 1000, int64_t(1) << 60},
    {"a result past 64 bits saturates", int64_t(1) << 62, 1, UINT32_MAX, INT64_MAX},
};

class RebuiltTrackDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(RebuiltTrackDuration, FromTheMediaAndTheCarriedEdit) {
    const DurationCase &c = GetParam();

    RebuiltTrack track;
    track.timeScale = c.timeScale;
    if (c.media > 0) {
        // One sample holding the whole length, as a long uncompressed chunk.
        RebuiltSample s;
        s.decodeTime = c.media - 1;
        s.duration = 1;
        track.samples.push_back(s);
    }
    EXPECT_EQ(TrackDuration(track, c.movieScale), c.expected) << c.what;

    TrackTiming timing;
    timing.timeScale = c.timeScale;
    timing.edits.push_back(Edit{0, 0, 0x10000});
    const std::vector<Edit> edits = CarriedEdits(timing, c.media, c.movieScale);
    ASSERT_EQ(edits.size(), 1u) << c.what;
    EXPECT_EQ(edits[0].duration, c.expected) << c.what;
    EXPECT_EQ(edits[0].mediaTime, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RebuiltTrackDuration, ::testing::ValuesIn(kDurations));

}  // namespace
