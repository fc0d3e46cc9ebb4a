// Display times: the sample a track shows at each of its interesting times
// (TrackTimeToMediaDisplayTime, MediaDisplayTimeToSampleNum) and its decode
// duration (SampleNumToMediaDecodeTime), against the packets ffprobe
// reports, in display order. The decode duration is the length the file
// gives the picture itself: not the time until the next picture where
// pictures are left out or reordered.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using qtmlread::OpenMovie;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

// ffprobe's video packet durations in display order, in media units (ticks
// of the stream's time base times its numerator).
std::vector<int64_t> ProbedDurations(const std::string &path) {
    std::string base, packets;
    testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=time_base "
                     "-of csv=p=0 " + ShellQuote(path),
                     &base);
    testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration "
                     "-of csv=p=0 " + ShellQuote(path),
                     &packets);
    const int64_t num = atoll(base.c_str());
    std::vector<std::pair<int64_t, int64_t>> byTime;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        byTime.emplace_back(atoll(line.c_str()), atoll(line.c_str() + comma + 1) * num);
    }
    std::sort(byTime.begin(), byTime.end());
    std::vector<int64_t> durations;
    for (const auto &p : byTime) durations.push_back(p.second);
    return durations;
}

struct FileDurationCase {
    const char *name;
    const char *fixture;
    const char *recipe;

    friend void PrintTo(const FileDurationCase &c, std::ostream *os) { *os << c.name; }
};

class DisplayTimes : public ::testing::TestWithParam<FileDurationCase> {};

// The decode duration of the sample shown at track time `time`, or -1 when a
// call fails.
int64_t ShownSampleDuration(Track track, TimeValue time, TimeValue64 *shownAt = nullptr) {
    const TimeValue64 displayTime = TrackTimeToMediaDisplayTime(time, track);
    if (GetMoviesError() != noErr || displayTime < 0) return -1;
    if (shownAt) *shownAt = displayTime;
    SInt64 sampleNum = -1;
    TimeValue64 start = -1, shown = 0;
    MediaDisplayTimeToSampleNum(GetTrackMedia(track), displayTime, &sampleNum, &start, &shown);
    if (GetMoviesError() != noErr || sampleNum < 1 || start != displayTime || shown <= 0) return -1;
    TimeValue64 decodeTime = -1, duration = 0;
    SampleNumToMediaDecodeTime(GetTrackMedia(track), sampleNum, &decodeTime, &duration);
    return GetMoviesError() == noErr && decodeTime >= 0 ? duration : -1;
}

TEST_P(DisplayTimes, ShownSamplesLastWhatFfprobeGivesTheirPackets) {
    const std::string path = MakeFixture(GetParam().fixture, GetParam().recipe);
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Track track = GetMovieIndTrackType(m.movie(), 1, VideoMediaType, movieTrackMediaType);
    ASSERT_NE(track, nullptr);

    std::vector<int64_t> got;
    bool reachesAGap = false;  // some picture lasts less than until the next
    TimeValue time = 0, shown = 0;
    for (int16_t flags = nextTimeMediaSample | nextTimeEdgeOK;; flags = nextTimeMediaSample) {
        GetTrackNextInterestingTime(track, flags, time, 0x10000, &time, &shown);
        if (time < 0) break;
        got.push_back(ShownSampleDuration(track, time));
        const TimeScale movieScale = GetMovieTimeScale(m.movie());
        const TimeScale mediaScale = GetMediaTimeScale(GetTrackMedia(track));
        reachesAGap |= int64_t(got.back()) * movieScale < int64_t(shown) * mediaScale;
    }
    EXPECT_EQ(got, ProbedDurations(path));
    EXPECT_TRUE(reachesAGap) << "the fixture should have a picture shorter than its slot";
}

INSTANTIATE_TEST_SUITE_P(
    Movies, DisplayTimes,
    ::testing::Values(
        // Theora leaves out pictures that do not change.
        FileDurationCase{"theora", "q_file_duration_theora.ogv",
                         "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libtheora"},
        // B-frames: stored out of display order, one picture 16 frames late.
        FileDurationCase{"late_picture_bframes", "q_file_duration_late_bframes.mp4",
                         "-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=2 "
                         "-vf \"setpts='if(eq(N,29),45,N)/(30*TB)'\" -vsync vfr -c:v libx264 "
                         "-pix_fmt yuv420p"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DisplayTimes, OfNoTrackOrOutsideTheShownSamplesAreNone) {
    EXPECT_EQ(TrackTimeToMediaDisplayTime(0, nullptr), -1);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    SInt64 sampleNum = 0;
    MediaDisplayTimeToSampleNum(nullptr, 0, &sampleNum, nullptr, nullptr);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    EXPECT_EQ(sampleNum, -1);

    const std::string path = MakeFixture(
        "q_file_duration_plain.mov", "-f lavfi -i testsrc=size=32x32:rate=25:duration=1 -c:v mpeg4");
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Track track = GetMovieIndTrack(m.movie(), 1);
    Media media = GetTrackMedia(track);
    const TimeScale movieScale = GetMovieTimeScale(m.movie());
    const TimeScale mediaScale = GetMediaTimeScale(media);
    // A plain 25 fps track: every picture lasts until the next.
    TimeValue64 shownAt = -1;
    EXPECT_EQ(ShownSampleDuration(track, 0, &shownAt), mediaScale / 25);
    EXPECT_EQ(shownAt, 0);
    // Inside the 13th picture: its own sample, shown from its start.
    const TimeValue inside = TimeValue(movieScale * 12 / 25 + movieScale / 50);
    const TimeValue64 insideAt = TrackTimeToMediaDisplayTime(inside, track);
    EXPECT_EQ(GetMoviesError(), noErr);
    TimeValue64 start = -1, length = 0;
    MediaDisplayTimeToSampleNum(media, insideAt, &sampleNum, &start, &length);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(sampleNum, 13);
    EXPECT_EQ(start, mediaScale * 12 / 25);
    EXPECT_EQ(length, mediaScale / 25);
    // Past the last picture there is none.
    MediaDisplayTimeToSampleNum(media, mediaScale * 5, &sampleNum, &start, &length);
    EXPECT_EQ(GetMoviesError(), invalidTime);
    EXPECT_EQ(sampleNum, -1);
    EXPECT_EQ(length, 0);
    MediaDisplayTimeToSampleNum(media, -1, &sampleNum, &start, &length);
    EXPECT_EQ(GetMoviesError(), invalidTime) << "before the first picture";
}

}  // namespace
