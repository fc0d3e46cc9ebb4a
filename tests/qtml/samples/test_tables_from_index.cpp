// A QuickTime file's sample tables made from libavformat's index and the
// file's own atoms, without reading its samples, hold what a pass over
// every packet gives: each sample's position, size, decode and display
// time, length, sync and discard marks, the lengths its packets are given,
// and what the first packets tell (priming, a colour table). Tracks whose
// packets libavformat makes itself, and movies in fragments, are still
// read packet by packet.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/qtml_testing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qtmlread::OpenMovie;

struct IndexCase {
    const char *name;
    std::string ffmpegArgs;
    int64_t fromIndex;  // tracks whose table comes from the index
};

void PrintTo(const IndexCase &c, std::ostream *os) { *os << c.name; }

constexpr const char *kPicture = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 ";
constexpr const char *kSound = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 ";

// One line a sample, and the media's own facts, as a text to compare.
std::string Tables(const std::string &path, bool fromPackets) {
    QTMLTestSetTablesFromPackets(fromPackets);
    OpenMovie m(path);
    QTMLTestSetTablesFromPackets(0);
    std::ostringstream out;
    if (m.error() != noErr) return "error " + std::to_string(m.error());
    for (const auto &track : qtml::AsFileMovie(m.movie())->tracks) {
        const qtml::FileMedia &media = track->media;
        out << "track skip " << media.startSkipSamples << " trim " << media.endTrimSamples
            << " palette " << media.palette.size() << " encrypted " << media.encrypted
            << " by decoder " << media.timedByDecoder << " first " << media.firstTick
            << " end " << media.duration << "\n";
        for (size_t i = 0; i < media.samples.size(); ++i) {
            const qtml::SampleEntry s = media.samples[i];
            out << int64_t(s.pos) << " " << s.size << " " << s.mediaTime << " " << s.displayTime << " "
                << s.duration << " " << SampleDecodeDuration(media, i) << (s.sync ? " sync" : "")
                << (s.discarded ? " discarded" : "") << "\n";
        }
    }
    return out.str();
}

class TablesFromIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(TablesFromIndex, HoldWhatEveryPacketGives) {
    const IndexCase &c = GetParam();
    const std::string path = testsupport::MakeFixture(std::string("ix_") + c.name, c.ffmpegArgs);
    const std::string scanned = Tables(path, true);
    const int64_t before = QTMLTestTablesFromIndex();
    const std::string indexed = Tables(path, false);
    EXPECT_EQ(QTMLTestTablesFromIndex() - before, c.fromIndex);
    EXPECT_GT(scanned.size(), 100u) << scanned;
    EXPECT_EQ(indexed, scanned);
}

const std::string kH264 = std::string(kPicture) + kSound + "-c:v libx264 -bf 3 -g 10 -pix_fmt yuv420p -c:a aac ";

const IndexCase kIndexCases[] = {
    // Display offsets from the 'ctts', the sound's priming from its edit.
    {"h264_aac.mov", kH264, 2},
    // Offsets below zero: libavformat shifts every display time.
    {"negative_offsets.mp4", kH264 + "-movflags +negative_cts_offsets", 2},
    // No edit list: the pictures' offsets are the movie's only delay.
    {"no_edits.mp4", kH264 + "-use_editlist 0", 2},
    {"mpeg4_bframes.mov", (std::string(kPicture) + kSound + "-c:v mpeg4 -bf 2 -c:a pcm_s16be"), 2},
    // A colour table, given with the first packet only.
    {"palette.mov", (std::string(kPicture) + "-c:v rawvideo -pix_fmt pal8"), 1},
    {"aac.m4a", (std::string(kSound) + "-c:a aac"), 1},
    // Sound behind an empty edit, its last packet short: both end it where
    // the file's table does, not at the stream's length counted from 0.
    {"alac_empty_edit.mp4",
     "-itsoffset 0.021 -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.979 -c:a alac", 1},
    // MP3 sound is parsed into packets of libavformat's own: read packet by packet.
    {"mp3.mov", (std::string(kPicture) + kSound + "-c:v mpeg4 -c:a libmp3lame"), 1},
    // Interlaced H.264: its parser may lengthen a packet.
    {"interlaced.mp4",
     (std::string(kPicture) + "-c:v libx264 -flags +ildct+ilme -x264-params interlaced=1"), 0},
    // The header lists the samples before the first fragment only.
    {"fragments.mp4", kH264 + "-frag_duration 300000 -movflags +frag_keyframe", 0},
};

INSTANTIATE_TEST_SUITE_P(Files, TablesFromIndex, ::testing::ValuesIn(kIndexCases),
                         [](const ::testing::TestParamInfo<IndexCase> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A movie cut between key frames: its edit leaves the pictures before the
// cut in the table, discarded, and moves the rest.
TEST(TablesFromIndexEdits, ACutMovieHoldsWhatEveryPacketGives) {
    const std::string path = qtmlread::EditedH264Movie();
    const std::string scanned = Tables(path, true);
    EXPECT_NE(scanned.find("discarded"), std::string::npos) << scanned;
    EXPECT_EQ(Tables(path, false), scanned);
}

}  // namespace
