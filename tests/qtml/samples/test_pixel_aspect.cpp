// The pixel aspect ratio as an image description extension ('pasp'): read
// from a movie as ffprobe reports it, and written into a new movie.
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"
#include "tests/qtml/support/write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using testsupport::MakeFixture;

// A 'pasp' extension's data as QuickTime's callers hand it over: two
// big-endian 32-bit spacings, the file's bytes.
Handle PaspHandle(uint32_t h, uint32_t v) {
    const uint8_t bytes[8] = {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                              uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Handle handle = NewHandle(sizeof bytes);
    std::memcpy(*handle, bytes, sizeof bytes);
    return handle;
}

// A handle's bytes in hexadecimal, a space after every four.
std::string HexOf(Handle h) {
    std::string hex;
    const Size size = GetHandleSize(h);
    for (Size i = 0; i < size; ++i) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", static_cast<uint8_t>((*h)[i]));
        if (i > 0 && i % 4 == 0) hex += ' ';
        hex += digits;
    }
    return hex;
}

// The bytes of the 'pasp' extension of the first video description, or ""
// for none.
std::string DescribedAspectBytes(Movie movie) {
    Track track = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType);
    Handle desc = NewHandle(0);
    GetMediaSampleDescription(GetTrackMedia(track), 1,
                              reinterpret_cast<SampleDescriptionHandle>(desc));
    Handle ext = nullptr;
    std::string bytes;
    if (GetImageDescriptionExtension(reinterpret_cast<ImageDescriptionHandle>(desc), &ext,
                                     kPixelAspectRatioImageDescriptionExtension, 1) == noErr) {
        bytes = HexOf(ext);
        DisposeHandle(ext);
    }
    DisposeHandle(desc);
    return bytes;
}

std::string FfprobeAspect(const std::string &path) {
    std::string out;
    testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio"
                     " -of default=nw=1:nk=1 " + testsupport::ShellQuote(path),
                     &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(PixelAspect, ExtensionsAreAddedAndFoundByTypeAndNumber) {
    wtest::QuickTimeStarted started;
    Handle desc = NewHandleClear(sizeof(ImageDescription));
    (*reinterpret_cast<ImageDescriptionHandle>(desc))->idSize = sizeof(ImageDescription);
    auto image = reinterpret_cast<ImageDescriptionHandle>(desc);
    Handle first = PaspHandle(16, 15), second = PaspHandle(8, 9);
    ASSERT_EQ(AddImageDescriptionExtension(image, first, kPixelAspectRatioImageDescriptionExtension),
              noErr);
    ASSERT_EQ(AddImageDescriptionExtension(image, second, kPixelAspectRatioImageDescriptionExtension),
              noErr);
    EXPECT_EQ((*image)->idSize, int32_t(sizeof(ImageDescription) + 2 * 16));
    // After the record, each atom as the file holds it: big-endian size and
    // type, then the data as it was handed over.
    const Handle whole = reinterpret_cast<Handle>(image);
    Handle atoms = NewHandle(GetHandleSize(whole) - Size(sizeof(ImageDescription)));
    std::memcpy(*atoms, *whole + sizeof(ImageDescription), size_t(GetHandleSize(atoms)));
    EXPECT_EQ(HexOf(atoms), "00000010 70617370 00000010 0000000f 00000010 70617370 00000008 00000009");
    DisposeHandle(atoms);
    for (int32_t index : {1, 2}) {
        Handle found = nullptr;
        ASSERT_EQ(GetImageDescriptionExtension(image, &found,
                                               kPixelAspectRatioImageDescriptionExtension, index),
                  noErr);
        EXPECT_EQ(HexOf(found), index == 1 ? "00000010 0000000f" : "00000008 00000009");
        DisposeHandle(found);
    }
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
    DisposeHandle(first);
    DisposeHandle(second);
    DisposeHandle(desc);
}

// Movies made by ffmpeg: the description carries what ffprobe reports,
// square pixels too, as the file's bytes; a picture of unknown shape has no
// extension.
TEST(PixelAspect, AMoviesDescriptionCarriesTheAspectFfprobeReports) {
    const struct {
        const char *name;
        const char *args;
        const char *aspect;  // "" for none
        const char *bytes;   // of the extension
    } cases[] = {
        {"pa-pal.mov", "-vf setsar=16/15 -c:v mpeg4", "16:15", "00000010 0000000f"},
        {"pa-ntsc-wide.mp4", "-vf setsar=40/33 -c:v mpeg4", "40:33", "00000028 00000021"},
        {"pa-square.mov", "-c:v mpeg4", "1:1", "00000001 00000001"},
        {"pa-unknown.mov", "-vf setsar=0 -c:v mjpeg", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeFixture(
            c.name, std::string("-f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 ") + c.args);
        const std::string probed = FfprobeAspect(path);
        EXPECT_EQ(probed == "N/A" || probed == "0:1" ? "" : probed, c.aspect);
        qtmlread::OpenMovie open(path);
        ASSERT_EQ(open.error(), noErr);
        EXPECT_EQ(DescribedAspectBytes(open.movie()), c.bytes);
    }
}

// The 8 bytes after the first 'pasp' in a file (the atom's data), in hex.
std::string PaspBytesInFile(const std::string &path) {
    const std::vector<uint8_t> file = testsupport::ReadFile(path);
    const uint8_t type[] = {'p', 'a', 's', 'p'};
    const auto at = std::search(file.begin(), file.end(), type, type + 4);
    if (file.end() - at < 12) return "";
    Handle bytes = NewHandle(8);
    std::copy(at + 4, at + 12, *bytes);
    const std::string hex = HexOf(bytes);
    DisposeHandle(bytes);
    return hex;
}

// The extension's data goes into the file as it was handed over; ffprobe
// reads it (libavformat keeps both terms of a ratio below 32768, so
// 65536:65535 reads as 1:1), and so does a movie opened from the file.
TEST(PixelAspect, AWrittenMovieStoresItsDescriptionsAspect) {
    wtest::QuickTimeStarted started;
    const struct {
        uint32_t h, v;
        const char *bytes;    // of the extension and of the file's atom
        const char *probed;   // by ffprobe
        const char *opened;   // the extension of the movie opened from the file
    } cases[] = {
        {16, 15, "00000010 0000000f", "16:15", "00000010 0000000f"},
        {40, 33, "00000028 00000021", "40:33", "00000028 00000021"},
        {65536, 65535, "00010000 0000ffff", "1:1", "00000001 00000001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = wtest::OutputPath("pasp.mov");
        wtest::NewMovie movie;
        ASSERT_EQ(wtest::CreateMovie(path, movie), noErr);
        wtest::VideoTrack video;
        ASSERT_EQ(video.Begin(movie.movie, kJPEGCodecType, 32, 16, 600, 24), noErr);
        Handle pasp = PaspHandle(c.h, c.v);
        ASSERT_EQ(HexOf(pasp), c.bytes);
        ASSERT_EQ(AddImageDescriptionExtension(video.description, pasp,
                                               kPixelAspectRatioImageDescriptionExtension),
                  noErr);
        DisposeHandle(pasp);
        ASSERT_EQ(video.Write(std::vector<uint8_t>(32 * 16 * 2, 0x80).data()), noErr);
        ASSERT_EQ(video.End(), noErr);
        ASSERT_EQ(wtest::FinishMovie(movie), noErr);
        EXPECT_EQ(PaspBytesInFile(path), c.bytes);
        EXPECT_EQ(FfprobeAspect(path), c.probed);
        qtmlread::OpenMovie back(path);
        ASSERT_EQ(back.error(), noErr);
        EXPECT_EQ(DescribedAspectBytes(back.movie()), c.opened);
    }
}

}  // namespace
