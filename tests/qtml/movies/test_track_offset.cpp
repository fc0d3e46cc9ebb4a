// Where each track of a movie made from a file begins (GetTrackOffset),
// against ffprobe's start times, and turning tracks on and off
// (SetTrackEnabled), which decides what the movie's own searches see.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

using qtmlread::OpenMovie;
using testsupport::MakeFixture;
using testsupport::ShellQuote;

// ffprobe's start time of stream `index`, in seconds.
double ProbedStart(const std::string &path, int index) {
    // Text that is no number, such as N/A or an empty output, becomes 0 through atof, so a stream
    // without a start time counts as starting at 0.
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams " + std::to_string(index) +
                         " -show_entries stream=start_time -of csv=p=0 " + ShellQuote(path),
                     &out);
    return atof(out.c_str());
}

// One second each of video and sound. The late fixtures are remuxed from this file, so they hold
// the same encoded samples and differ in timing.
std::string Base() {
    return MakeFixture("q_offset_base.mov",
                       "-f lavfi -i testsrc=size=32x32:rate=25:duration=1 "
                       "-f lavfi -i sine=r=48000:duration=1 -c:v mpeg4 -c:a aac");
}

// AAC's priming lies before the movie's start: the sound starts at 0.
std::string Primed() { return Base(); }

std::string LateSound() {
    const std::string base = ShellQuote(Base());
    // The same file is read twice, and -itsoffset shifts only the input after it. Video comes from
    // the unshifted input 0 and sound from input 1, half a second later.
    return MakeFixture("q_offset_late_sound.mov", "-i " + base + " -itsoffset 0.5 -i " + base +
                                                      " -map 0:v -map 1:a -c copy");
}

std::string LateVideo() {
    const std::string base = ShellQuote(Base());
    // The mirror of LateSound: the video is taken from the shifted input and the sound from the
    // unshifted one.
    return MakeFixture("q_offset_late_video.mov", "-i " + base + " -itsoffset 0.5 -i " + base +
                                                      " -map 1:v -map 0:a -c copy");
}

struct OffsetCase {
    const char *name;
    std::string (*fixture)();

    friend void PrintTo(const OffsetCase &c, std::ostream *os) { *os << c.name; }
};

class TrackOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(TrackOffset, IsWhereFfprobeStartsTheStream) {
    const std::string path = GetParam().fixture();
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    const TimeScale scale = GetMovieTimeScale(m.movie());
    // The scale divides below, so a zero must end the test here.
    ASSERT_GT(scale, 0);
    // Tracks count from 1 and ffprobe's streams from 0, hence the i - 1 in the probe.
    for (int32_t i = 1; i <= GetMovieTrackCount(m.movie()); ++i) {
        SCOPED_TRACE(i);
        const TimeValue offset = GetTrackOffset(GetMovieIndTrack(m.movie(), i));
        EXPECT_EQ(GetMoviesError(), noErr);
        // ffprobe may report a start before zero for primed sound, while the track is expected at
        // the movie's start: -1024 / 48000, about -0.021 s, is taken as 0.
        const double expected = std::max(ProbedStart(path, i - 1), 0.0);
        // Within one unit of the movie's time scale.
        EXPECT_NEAR(double(offset) / scale, expected, 1.0 / scale + 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, TrackOffset,
                         ::testing::Values(OffsetCase{"primed_sound", Primed},
                                           OffsetCase{"late_sound", LateSound},
                                           OffsetCase{"late_video", LateVideo}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TrackOffset, OfNoTrackIsAnError) {
    // Zero is also the offset of a track that starts with the movie, so only GetMoviesError tells
    // the two apart.
    EXPECT_EQ(GetTrackOffset(nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
}

// Two video tracks of different rates: only enabled ones take part in the
// movie's search for the next frame.
TEST(TrackEnabled, DisabledTracksLeaveTheMoviesFrameSearch) {
    // Both videos are marked default because a QuickTime track's enabled flag follows that
    // disposition, and the test needs both on at first.
    const std::string path = MakeFixture(
        "q_offset_two_videos.mov",
        "-f lavfi -i testsrc=size=32x32:rate=25:duration=1 "
        "-f lavfi -i testsrc=size=32x32:rate=10:duration=1 -map 0 -map 1 -c:v mpeg4 "
        "-disposition:v:0 default -disposition:v:1 default");
    OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Track fast = GetMovieIndTrack(m.movie(), 1), slow = GetMovieIndTrack(m.movie(), 2);
    ASSERT_TRUE(GetTrackEnabled(fast) && GetTrackEnabled(slow));
    const TimeScale scale = GetMovieTimeScale(m.movie());
    const OSType video = VideoMediaType;
    // Searches forward from time 0 at a rate of 1.0, which is 0x10000 in 16.16 fixed point. The
    // frame at 0 itself is not returned, as nextTimeEdgeOK is not given. Starting found at -1
    // keeps an unwritten result from passing as a time.
    auto nextAfterZero = [&] {
        TimeValue found = -1, duration = 0;
        GetMovieNextInterestingTime(m.movie(), nextTimeMediaSample, 1, &video, 0, 0x10000,
                                    &found, &duration);
        return found;
    };
    // The earlier of the two tracks' next frames wins. At a scale of 600, for example, they would
    // lie at 24 and 60, so the search gives 24 until the fast track is off and 60 after that.
    EXPECT_EQ(nextAfterZero(), scale / 25) << "both tracks: the 25 fps one's next frame";
    SetTrackEnabled(fast, false);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_FALSE(GetTrackEnabled(fast));
    EXPECT_EQ(nextAfterZero(), scale / 10) << "the 25 fps track is off";
    // Turning the fast track back on before the slow one goes off leaves one enabled track, and
    // shows that disabling can be undone.
    SetTrackEnabled(fast, true);
    SetTrackEnabled(slow, false);
    EXPECT_EQ(nextAfterZero(), scale / 25);
    SetTrackEnabled(nullptr, true);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
}

}  // namespace
