// The colours a video track's file gives, as ffprobe gives them.
#include "tests/reader/reader_movies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using readertest::DescribedMovie;

// The video track's colours are what the file says ('colr' in a movie, the
// Colour element in Matroska), each 2 when it says nothing.
TEST(ReaderColors, VideoTracksReportTheColoursTheFileGives) {
    const struct {
        const char *name;
        const char *args;
        uint16_t primaries, transfer, matrix;
    } cases[] = {
        {"rcl-709.mov",
         "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -c:v mpeg4", 1, 1, 1},
        {"rcl-2020.mkv",
         "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -c:v rawvideo "
         "-pix_fmt yuv420p", 9, 16, 9},
        {"rcl-untagged.mov", "-c:v mpeg4", 2, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testsupport::MakeFixture(
            c.name, std::string("-f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 ") + c.args);
        DescribedMovie movie(path);
        ASSERT_TRUE(movie.opened);
        ASSERT_EQ(movie.tracks.size(), 1u);
        EXPECT_EQ(movie.tracks[0].colorPrimaries, c.primaries);
        EXPECT_EQ(movie.tracks[0].colorTransfer, c.transfer);
        EXPECT_EQ(movie.tracks[0].colorMatrix, c.matrix);
    }
}

}  // namespace
