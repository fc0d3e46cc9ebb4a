// Times between the movie's and the media's time scales.
#include "tests/reader/reader_movies.h"

#include "tests/common/comparing/ffmpeg_reference.h"
#include "reader/time_rescale.h"
#include "tests/common/fixtures/rescale_cases.h"

#include <algorithm>
#include <cmath>

namespace {

using qttime::Rescale;
using qttime::Rounding;

TEST(TimeRescale, EachRoundingAtZeroNegativeTimesTheEndsOf64BitsAndExtremeScales) {
    for (const rescaletest::RescaleCase &c : rescaletest::kRescaleCases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::TowardMinusInfinity), c.down);
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::TowardZero), c.zero);
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::Nearest), c.nearest);
        EXPECT_EQ(Rescale(c.value, c.multiplier, c.divisor, Rounding::TowardPlusInfinity), c.up);
    }
}

// The movie's and the media's scales meet to the nearest unit.
TEST(TimeRescale, BetweenMovieAndMediaScales) {
    struct Case {
        int64_t value, toScale, fromScale, expected;
    };
    const Case cases[] = {
        {24, 25, 600, 1},                // movie at 600, media at 25: one frame
        {240, 25, 600, 10},
        {40, 12800, 1000, 512},          // movie at 1000, media at 12800
        {1001, 12800, 1000, 12813},      // 12812.8, nearest
        {3003, 30000, 90000, 1001},
        {-24, 25, 600, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rescale(c.value, c.toScale, c.fromScale, Rounding::Nearest), c.expected)
            << c.value << " from " << c.fromScale << " to " << c.toScale;
}

// Two video tracks at different scales make a movie time scale that is
// neither's; the frames still come at their own instants, counted in the
// described video media's scale.
TEST(FrameTimes, MovieScaleUnlikeTheVideoMediaScale) {
    const std::string path = testsupport::MakeFixture(
        "reader_two_video_scales.mov",
        "-f lavfi -i testsrc=size=32x32:rate=25 -t 0.4 -map 0:v -map 0:v -c:v mpeg4 "
        "-r:v:1 24");
    readertest::DescribedMovie movie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.reader.BeginVideo(&movie.info), 0);
    // The last video track described is the one whose scale counts.
    const QTTrackInfo *described = nullptr;
    for (const QTTrackInfo &t : movie.tracks)
        if (t.kind == QT_KIND_VIDEO) described = &t;
    ASSERT_NE(described, nullptr);
    const auto first = ffref::VideoFrameTimes(path);
    std::vector<uint8_t> buffer(32 * 32 * 3 / 2);
    for (int32_t index = 0;; ++index) {
        int32_t size = 0;
        int64_t start = 0, duration = 0;
        const int result = movie.reader.ReadVideoFrame(index, buffer.data(), &size, &start, &duration);
        if (result != 0) break;
        const double micros = double(start) * 1e6 / described->mediaTimeScale;
        // Every instant is a frame of one of the two tracks (25 or 24 a second).
        const double at25 = std::round(micros / 40000) * 40000;
        const double at24 = std::round(micros * 24 / 1e6) * 1e6 / 24;
        // Within half a unit of the scale the times are counted in.
        const double halfUnit = 0.5e6 / described->mediaTimeScale + 1;
        EXPECT_LE(std::min(std::fabs(micros - at25), std::fabs(micros - at24)), halfUnit)
            << "frame " << index << " at " << micros << " µs";
        EXPECT_LT(micros, 400000.0) << "frame " << index << " beyond the movie";
    }
    movie.reader.EndVideo();
    EXPECT_FALSE(first.empty());
}

}  // namespace
