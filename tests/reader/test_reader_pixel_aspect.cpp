// The shape of a video track's pixels, as ffprobe gives it.
#include "tests/reader/reader_movies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using readertest::DescribedMovie;

// The video track's pixel aspect ratio is ffprobe's; sound tracks and
// pictures of unknown shape report 0:0.
TEST(ReaderPixelAspect, VideoTracksReportTheirPixelsShape) {
    const struct {
        const char *name;
        const char *args;
        uint32_t h, v;
    } cases[] = {
        {"rpa-pal.mov", "-vf setsar=16/15 -c:v mpeg4", 16, 15},
        {"rpa-square.mov", "-c:v mpeg4", 1, 1},
        {"rpa-unknown.mov", "-vf setsar=0 -c:v mjpeg", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testsupport::MakeFixture(
            c.name, std::string("-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine "
                                "-t 0.2 -c:a pcm_s16le ") + c.args);
        DescribedMovie movie(path);
        ASSERT_TRUE(movie.opened);
        bool sawVideo = false;
        for (const QTTrackInfo &track : movie.tracks) {
            const bool video = track.kind == QT_KIND_VIDEO;
            sawVideo |= video;
            EXPECT_EQ(track.pixelAspectH, video ? c.h : 0u);
            EXPECT_EQ(track.pixelAspectV, video ? c.v : 0u);
        }
        EXPECT_TRUE(sawVideo);
    }
}

}  // namespace
