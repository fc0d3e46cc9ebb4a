// The time scale of a movie made from a file, from its tracks' media: the
// video media's scale (their least common multiple when it fits), made finer
// so that another track's start is exact, else the sound's scale or 600;
// then made coarse enough that the movie's 32-bit times hold it, exactly
// while the samples' times allow and by halving beyond.
#include "platform/qtml/movies/movie_time_scale.h"
#include "platform/qtml/movies/file_movie.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Sample {
    int64_t display;
    int32_t duration;
};

struct MediaCase {
    OSType type;
    TimeScale scale;
    std::vector<Sample> samples;
};

std::vector<std::unique_ptr<qtml::FileTrack>> MakeTracks(const std::vector<MediaCase> &media) {
    std::vector<std::unique_ptr<qtml::FileTrack>> tracks;
    for (const MediaCase &m : media) {
        auto track = std::make_unique<qtml::FileTrack>();
        track->media.mediaType = m.type;
        track->media.scale = m.scale;
        int64_t decodeTime = 0;
        for (const Sample &s : m.samples) {
            qtml::SampleEntry e;
            e.mediaTime = decodeTime;
            e.displayTime = s.display;
            e.duration = s.duration;
            e.size = 1;
            track->media.samples.push_back(e);
            decodeTime += s.duration;
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

struct ChooseCase {
    const char *name;
    std::vector<MediaCase> media;
    TimeScale expected;
};

void PrintTo(const ChooseCase &c, std::ostream *os) { *os << c.name; }

class ChooseScale : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseScale, IsExactForTheVideoAndTheOtherTracksStarts) {
    const ChooseCase &c = GetParam();
    EXPECT_EQ(qtml::ChooseMovieScale(MakeTracks(c.media)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, ChooseScale,
    ::testing::Values(
        ChooseCase{"one video keeps its scale", {{VideoMediaType, 30000, {{0, 1001}}}}, 30000},
        ChooseCase{"two videos share their least common multiple",
                   {{VideoMediaType, 25, {{0, 1}}}, {VideoMediaType, 30, {{0, 1}}}},
                   150},
        // 1000003 and 999983 are primes: their multiple is past 32 bits.
        ChooseCase{"a multiple past 32 bits keeps the first video's scale",
                   {{VideoMediaType, 1000003, {{0, 1}}}, {VideoMediaType, 999983, {{0, 1}}}},
                   1000003},
        ChooseCase{"a video without samples does not count",
                   {{VideoMediaType, 90000, {}}, {SoundMediaType, 44100, {{0, 1024}}}},
                   44100},
        // A sound starting one 48 kHz frame in is exact at 48000 = 25 x 1920.
        ChooseCase{"a later sound start makes the scale finer",
                   {{VideoMediaType, 25, {{0, 1}}}, {SoundMediaType, 48000, {{1, 1024}}}},
                   48000},
        ChooseCase{"a sound starting at zero leaves the video's scale",
                   {{VideoMediaType, 25, {{0, 1}}}, {SoundMediaType, 48000, {{0, 1024}}}},
                   25},
        ChooseCase{"sound alone counts in its own scale", {{SoundMediaType, 22050, {{0, 512}}}}, 22050},
        ChooseCase{"no video and no sound count in 600ths", {{TextMediaType, 1000, {{0, 1}}}}, 600},
        ChooseCase{"no tracks count in 600ths", {}, 600}));

struct FitCase {
    const char *name;
    std::vector<MediaCase> media;
    TimeScale scale;
    int64_t fileDurationUs;
    TimeScale expected;
};

void PrintTo(const FitCase &c, std::ostream *os) { *os << c.name; }

class FitScale : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitScale, HoldsTheMovieIn32BitTimes) {
    const FitCase &c = GetParam();
    EXPECT_EQ(qtml::FitMovieScale(c.scale, MakeTracks(c.media), c.fileDurationUs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, FitScale,
    ::testing::Values(
        FitCase{"a movie that fits keeps its scale",
                {{VideoMediaType, 90000, {{0, 3600}, {3600, 3600}}}}, 90000, 0, 90000},
        // 25 frames a second at 90 kHz for 11 hours: every time is a multiple
        // of 3600, so the scale becomes 25, still exact.
        FitCase{"a long 90 kHz video becomes exact at a coarser scale",
                {{VideoMediaType, 90000, {{0, 3600}, {int64_t(3600) * 1000000, 3600}}}}, 90000, 0, 25},
        // Times of 1 ns at 1 GHz for 3 s share no factor: halved until 3 s fit.
        FitCase{"times with no common factor are halved until they fit",
                {{VideoMediaType, 1000000000, {{0, 1}, {2999999999, 1}}}}, 1000000000, 0, 500000000},
        // The file says it lasts 30,000 s: at 90 kHz that is past 32 bits.
        FitCase{"the file's duration counts beside the samples'",
                {{VideoMediaType, 90000, {{0, 3600}}}}, 90000, int64_t(30000) * 1000000, 25},
        // A 30,000 s sound beside a short 90 kHz video: its end counts, its
        // times (not of the kind the scale was chosen for) do not keep the
        // scale from the video's common factor of 3600.
        FitCase{"the other kind's samples count towards the end only",
                {{VideoMediaType, 90000, {{0, 3600}, {3600, 3600}}},
                 {SoundMediaType, 48000, {{0, 1024}, {int64_t(48000) * 30000, 1024}}}},
                90000, 0, 25},
        // 1001 and 30000 share no factor: the video's times are not exact at
        // any coarser scale, which is halved instead.
        FitCase{"a long NTSC video is halved",
                {{VideoMediaType, 30000, {{0, 1001}, {int64_t(1001) * 3000000, 1001}}}},
                30000, 0, 15000}));

}  // namespace
