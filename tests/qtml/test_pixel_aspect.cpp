// The pixel aspect ratio as an image description extension ('pasp'): read
// from a movie as ffprobe reports it, and written into a new movie.
#include "movie_fixtures.h"
#include "test_support.h"
#include "test_write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using testsupport::MakeFixture;

// Builds the extension's payload alone, without any size or type header. The caller owns the
// handle and must dispose of it.
Handle PaspHandle(uint32_t h, uint32_t v) {
    const PixelAspectRatioImageDescriptionExtension pasp = {h, v};
    Handle handle = NewHandle(sizeof pasp);
    std::memcpy(*handle, &pasp, sizeof pasp);
    return handle;
}

// The 'pasp' extension of the first video description, "h:v", or "" for none.
std::string DescribedAspect(Movie movie) {
    // Track and description indices count from 1, so this looks at the first video track and its
    // first description.
    Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    // Starts empty because the call below resizes the handle to fit the description, extensions
    // included.
    Handle desc = NewHandle(0);
    GetMediaSampleDescription(GetTrackMedia(track), 1,
                              reinterpret_cast<SampleDescriptionHandle>(desc));
    Handle ext = nullptr;
    std::string aspect;
    // On success the call hands over a new handle that has to be disposed of here; on failure ext
    // stays null and the empty string is returned.
    if (GetImageDescriptionExtension(reinterpret_cast<ImageDescriptionHandle>(desc), &ext,
                                     kPixelAspectRatioImageDescriptionExtension, 1) == noErr) {
        PixelAspectRatioImageDescriptionExtension pasp;
        EXPECT_EQ(GetHandleSize(ext), Size(sizeof pasp));
        std::memcpy(&pasp, *ext, sizeof pasp);
        aspect = std::to_string(pasp.hSpacing) + ":" + std::to_string(pasp.vSpacing);
        DisposeHandle(ext);
    }
    DisposeHandle(desc);
    return aspect;
}

std::string FfprobeAspect(const std::string &path) {
    std::string out;
    // The output options drop the section wrapper and the key, so only the bare value is printed,
    // followed by a newline that is stripped below.
    testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio"
                     " -of default=nw=1:nk=1 " + testsupport::ShellQuote(path),
                     &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(PixelAspect, ExtensionsAreAddedAndFoundByTypeAndNumber) {
    wtest::QuickTimeStarted started;
    // The description is built by hand, so its idSize must be set to the bare structure before
    // anything is added: it marks where the description ends.
    Handle desc = NewHandleClear(sizeof(ImageDescription));
    (*reinterpret_cast<ImageDescriptionHandle>(desc))->idSize = sizeof(ImageDescription);
    auto image = reinterpret_cast<ImageDescriptionHandle>(desc);
    Handle first = PaspHandle(16, 15), second = PaspHandle(8, 9);
    ASSERT_EQ(AddImageDescriptionExtension(image, first, kPixelAspectRatioImageDescriptionExtension),
              noErr);
    ASSERT_EQ(AddImageDescriptionExtension(image, second, kPixelAspectRatioImageDescriptionExtension),
              noErr);
    // Each extension takes 16 bytes: an 8-byte size and type header and two 4-byte spacings.
    EXPECT_EQ((*image)->idSize, int32_t(sizeof(ImageDescription) + 2 * 16));
    // A second extension of the same type does not replace the first; both remain and are numbered
    // from 1 in the order they were added.
    for (int32_t index : {1, 2}) {
        Handle found = nullptr;
        ASSERT_EQ(GetImageDescriptionExtension(image, &found,
                                               kPixelAspectRatioImageDescriptionExtension, index),
                  noErr);
        PixelAspectRatioImageDescriptionExtension pasp;
        std::memcpy(&pasp, *found, sizeof pasp);
        EXPECT_EQ(pasp.hSpacing, index == 1 ? 16u : 8u);
        DisposeHandle(found);
    }
    // An index past the last match and a type that is absent give the same error, and neither may
    // touch the output handle.
    Handle none = nullptr;
    EXPECT_EQ(GetImageDescriptionExtension(image, &none,
                                           kPixelAspectRatioImageDescriptionExtension, 3),
              badFormat);
    EXPECT_EQ(GetImageDescriptionExtension(image, &none, QT_FOURCC('c', 'o', 'l', 'r'), 1),
              badFormat);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(AddImageDescriptionExtension(nullptr, first,
                                           kPixelAspectRatioImageDescriptionExtension),
              paramErr);
    // The handles still belong to the test after being added, since adding copies their contents
    // into the description.
    DisposeHandle(first);
    DisposeHandle(second);
    DisposeHandle(desc);
}

// Movies made by ffmpeg: the description carries what ffprobe reports,
// square pixels too; a picture of unknown shape has no extension.
TEST(PixelAspect, AMoviesDescriptionCarriesTheAspectFfprobeReports) {
    // The square case sets no aspect and relies on the test source's square pixels; the last case
    // sets 0, which ffmpeg treats as unknown.
    const struct {
        const char *name;
        const char *args;
        const char *aspect;  // "" for none
    } cases[] = {
        {"pa-pal.mov", "-vf setsar=16/15 -c:v mpeg4", "16:15"},
        {"pa-ntsc-wide.mp4", "-vf setsar=40/33 -c:v mpeg4", "40:33"},
        {"pa-square.mov", "-c:v mpeg4", "1:1"},
        {"pa-unknown.mov", "-vf setsar=0 -c:v mjpeg", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // At 25 frames a second, 0.2 seconds makes a five-frame movie, enough for a description to
        // exist.
        const std::string path = MakeFixture(
            c.name, std::string("-f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 ") + c.args);
        const std::string probed = FfprobeAspect(path);
        // ffprobe may print an unknown aspect as N/A or as 0:1, so both are folded into the empty
        // string the table uses.
        EXPECT_EQ(probed == "N/A" || probed == "0:1" ? "" : probed, c.aspect);
        qtmlread::OpenMovie open(path);
        ASSERT_EQ(open.error(), noErr);
        EXPECT_EQ(DescribedAspect(open.movie()), c.aspect);
    }
}

TEST(PixelAspect, AWrittenMovieStoresItsDescriptionsAspect) {
    wtest::QuickTimeStarted started;
    // Both ratios are in lowest terms. ffprobe prints reduced ratios, so a pair such as 32:30
    // would come back as 16:15 and fail the text comparison.
    for (const auto &aspect : {std::pair<uint32_t, uint32_t>{16, 15}, {64, 45}}) {
        const std::string expected = std::to_string(aspect.first) + ":" +
                                     std::to_string(aspect.second);
        SCOPED_TRACE(expected);
        const std::string path = wtest::OutputPath("pasp.mov");
        wtest::NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        wtest::VideoTrack video;
        ASSERT_EQ(video.Begin(movie.movie, kJPEGCodecType, 32, 16, 600, 24), noErr);
        Handle pasp = PaspHandle(aspect.first, aspect.second);
        // The extension has to be in the description before samples are written with it.
        ASSERT_EQ(AddImageDescriptionExtension(video.description, pasp,
                                               kPixelAspectRatioImageDescriptionExtension),
                  noErr);
        DisposeHandle(pasp);
        // The buffer holds 2 bytes a pixel, 1024 in all, and the temporary vector lives until the
        // Write call has returned.
        ASSERT_EQ(video.Write(std::vector<uint8_t>(32 * 16 * 2, 0x80).data()), noErr);
        ASSERT_EQ(video.End(), noErr);
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);
        // The file is checked twice once finished: ffprobe shows that other software sees the
        // aspect, and reopening it shows that it survives the round trip through this library.
        EXPECT_EQ(FfprobeAspect(path), expected);
        qtmlread::OpenMovie back(path);
        ASSERT_EQ(back.error(), noErr);
        EXPECT_EQ(DescribedAspect(back.movie()), expected);
    }
}

}  // namespace
