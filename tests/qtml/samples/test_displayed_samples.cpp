// A track's samples on the movie's time line, worked out from the sample
// table or listed, against the plain rule: leave out the excluded samples,
// sort the rest by display time (ties in decode order), and let each last
// until the next begins (the last, or one sharing its time with the next,
// keeps its own duration).
#include "platform/qtml/samples/displayed_samples.h"
#include "platform/qtml/movies/file_movie.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qtml::DisplayedSample;
using qtml::FileMedia;

struct Sample {
    int64_t display;
    int32_t duration;
    bool discarded;
};

struct ShownCase {
    const char *name;
    std::vector<Sample> samples;
    TimeScale mediaScale, movieScale;
};

void PrintTo(const ShownCase &c, std::ostream *os) { *os << c.name; }

std::vector<DisplayedSample> Reference(const FileMedia &media, TimeScale movieScale) {
    std::vector<DisplayedSample> shown;
    for (size_t i = 0; i < media.samples.size(); ++i) {
        if (media.samples[i].discarded) continue;
        shown.push_back({TimeValue(qtml::Rescale(media.samples[i].displayTime, movieScale, media.scale,
                                                       qtml::Rounding::Nearest)), 0,
                         int32_t(i)});
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const DisplayedSample &a, const DisplayedSample &b) { return a.time < b.time; });
    for (size_t i = 0; i < shown.size(); ++i) {
        int64_t d = i + 1 < shown.size() ? int64_t(shown[i + 1].time) - shown[i].time : 0;
        if (d <= 0) d = qtml::Rescale(media.samples[size_t(shown[i].sampleIndex)].duration, movieScale,
                              media.scale, qtml::Rounding::Nearest);
        shown[i].duration = TimeValue(std::clamp<int64_t>(d, 1, INT32_MAX));
    }
    return shown;
}

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, AreThePlainRulesEntriesAndSearchesFindThem) {
    const ShownCase &c = GetParam();
    FileMedia media;
    media.scale = c.mediaScale;
    int64_t decodeTime = 0;
    for (const Sample &s : c.samples) {
        qtml::SampleEntry e;
        e.mediaTime = decodeTime;
        e.displayTime = s.display;
        e.duration = s.duration;
        e.discarded = s.discarded;
        e.size = 1;
        media.samples.push_back(e);
        decodeTime += s.duration;
    }
    qtml::DisplayedSamples shown;
    shown.Build(media, c.movieScale);
    const std::vector<DisplayedSample> expected = Reference(media, c.movieScale);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].time, expected[i].time);
        EXPECT_EQ(shown[i].duration, expected[i].duration);
        EXPECT_EQ(shown[i].sampleIndex, expected[i].sampleIndex);
    }
    // Searches from every time around each entry, stepping forward (each
    // next to the last found) and then backward (the last found misleads).
    auto search = [&](const DisplayedSample &e) {
        for (TimeValue t : {e.time - 1, e.time, e.time + 1}) {
            const auto after = std::upper_bound(expected.begin(), expected.end(), t,
                                                [](TimeValue v, const DisplayedSample &s) { return v < s.time; });
            const auto from = std::lower_bound(expected.begin(), expected.end(), t,
                                               [](const DisplayedSample &s, TimeValue v) { return s.time < v; });
            EXPECT_EQ(shown.FirstAfter(t), size_t(after - expected.begin())) << t;
            EXPECT_EQ(shown.FirstFrom(t), size_t(from - expected.begin())) << t;
        }
    };
    std::for_each(expected.begin(), expected.end(), search);
    std::for_each(expected.rbegin(), expected.rend(), search);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, Shown,
    testing::Values(
        // Shown as decoded: nothing listed.
        ShownCase{"in_decode_order", {{0, 10, false}, {10, 10, false}, {20, 10, false}, {30, 7, false}}, 100, 100},
        ShownCase{"rescaled", {{0, 1001, false}, {1001, 1001, false}, {2002, 1001, false}}, 30000, 600},
        ShownCase{"starting_late", {{500, 10, false}, {510, 10, false}, {520, 10, false}}, 100, 1000},
        ShownCase{"equal_times", {{0, 10, false}, {10, 10, false}, {10, 10, false}, {20, 10, false}}, 100, 100},
        // Priming left out at the start: still nothing listed.
        ShownCase{"priming_excluded", {{-1024, 1024, true}, {0, 1024, false}, {1024, 1024, false}, {2048, 512, false}},
                  44100, 44100},
        ShownCase{"all_excluded", {{0, 10, true}, {10, 10, true}}, 100, 100},
        ShownCase{"empty", {}, 100, 100},
        // Listed: pictures shown out of decode order, exclusions elsewhere.
        ShownCase{"b_frames", {{20, 10, false}, {50, 10, false}, {30, 10, false}, {40, 10, false}, {80, 10, false},
                               {60, 10, false}, {70, 10, false}},
                  25, 25},
        ShownCase{"excluded_in_the_middle", {{0, 10, false}, {10, 10, true}, {20, 10, false}}, 100, 100},
        ShownCase{"excluded_at_the_end", {{0, 10, false}, {10, 10, false}, {20, 10, true}}, 100, 100}),
    [](const testing::TestParamInfo<ShownCase> &info) { return std::string(info.param.name); });

}  // namespace
