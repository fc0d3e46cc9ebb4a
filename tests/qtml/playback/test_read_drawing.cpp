// Graphics worlds, and drawing beyond plain playback: worlds of another size
// than the movie, stepping back, display matrices and 'y420' pictures.
#include "tests/qtml/support/drawing_checks.h"
#include "tests/qtml/support/movie_fixtures.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Draws movies into graphics worlds and compares the pixels with ffmpeg's pictures, byte for byte
// unless the picture is scaled. The first test needs no movie: it lays a world over its own buffer
// and checks geometry, the current port and erasing. The others make a fixture file, open it,
// build a MovieWorld for it and call DrawI420 with movie times. Movies and worlds are locals of
// the test bodies, so they are gone before TearDown closes QuickTime.
class Drawing : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(InitializeQTML(0), noErr);
        ASSERT_EQ(EnterMovies(), noErr);
    }
    // The reverse of the order in SetUp.
    void TearDown() override {
        ExitMovies();
        TerminateQTML();
    }
};

// Takes its length from `a`, so `b` must hold at least as many bytes, and `a` must not be empty or
// the result is 0 / 0. For {10, 20} against {13, 19} it gives (3 + 1) / 2 = 2.
double MeanAbsDifference(const std::vector<uint8_t> &a, const uint8_t *b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

TEST_F(Drawing, WorldsOfferOnly2vuyOverEnoughRowBytes) {
    std::vector<uint8_t> pixels(8 * 4 * 2, 0xAA);
    // A Rect lists top, left, bottom, right: 28 - 20 = 8 across and 14 - 10 = 4 down.
    const Rect bounds = {10, 20, 14, 28};  // 8 x 4, not at the origin
    GWorldPtr world = nullptr;
    EXPECT_NE(QTNewGWorldFromPtr(&world, QT_FOURCC('B', 'G', 'R', 'A'), &bounds, nullptr, nullptr, 0,
                                 pixels.data(), 16), noErr);
    // A row of 8 pixels at 2 bytes needs 16 bytes, so 15 is one too few. A refusal must also leave
    // `world` null.
    EXPECT_NE(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, pixels.data(), 15),
              noErr);
    EXPECT_EQ(world, nullptr);
    ASSERT_EQ(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, pixels.data(), 16),
              noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    ASSERT_NE(pm, nullptr);
    EXPECT_TRUE(LockPixels(pm));
    EXPECT_EQ(GetPixBaseAddr(pm), reinterpret_cast<Ptr>(pixels.data()));
    // The top two bits of rowBytes are not part of the length and are masked off.
    EXPECT_EQ((*pm)->rowBytes & 0x3FFF, 16);
    EXPECT_EQ((*pm)->bounds.left, 20);
    EXPECT_EQ(OSType((*pm)->pixelFormat), k2vuyPixelFormat);  // a copy: the field is not 4-byte aligned
    EXPECT_NE(GetGWorldDevice(world), nullptr);

    // The current port is shared state that outlives this test's world, so it is saved here and
    // put back at the end.
    CGrafPtr before;
    GDHandle beforeDevice;
    GetGWorld(&before, &beforeDevice);
    SetGWorld(world, nullptr);
    GrafPtr port;
    GetPort(&port);
    EXPECT_EQ(port, world);
    // The second and third pixel of the second row, in the world's own coordinates.
    const Rect part = {11, 21, 12, 23};
    EraseRect(&part);
    for (int i = 0; i < int(pixels.size()); ++i) {
        // Less the origin, the part is row 11 - 10 = 1 and columns 21 - 20 = 1 up to 3, which is
        // bytes 16 + 2 up to 16 + 6. Black in '2vuy' is 128 in the even chroma bytes and 16 in the
        // odd luma bytes.
        const bool erased = i >= 16 + 2 && i < 16 + 6;
        EXPECT_EQ(pixels[size_t(i)], erased ? (i % 2 ? 16 : 128) : 0xAA) << i;
    }
    // Disposed of while it is still the current port, which is the case the next check is about.
    DisposeGWorld(world);
    GetPort(&port);
    EXPECT_NE(port, world);  // a disposed world is no longer current
    SetGWorld(before, beforeDevice);
}

TEST_F(Drawing, WorldOfAnotherSizeGetsTheScaledPicture) {
    const std::string path = qtmlread::H264AacMovie();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    qtmlread::MovieWorld world(m.movie(), 32, 24);
    ASSERT_EQ(world.error(), noErr);
    const std::vector<uint8_t> expected = qtmlread::DecodeI420(path, 32, 24);
    const std::vector<uint8_t> picture = world.DrawI420(0);
    ASSERT_EQ(world.error(), noErr);
    // `expected` holds every frame of the file and `picture` only the first, so the sizes need not
    // be equal; the comparison reads no further than `picture`.
    ASSERT_GE(expected.size(), picture.size());
    // Two scalers need not round alike, so the pictures may differ by a mean of just under 3
    // levels of 255.
    EXPECT_LT(MeanAbsDifference(picture, expected.data()), 3.0);
}

TEST_F(Drawing, OddSizedPicturesAreFfmpegsFourTwoZeroAndFillTheirRowsOnly) {
    // Full-range 4:4:4 of an odd size: drawn as ffmpeg converts it to video
    // range 4:2:0, whose odd last column and row have chroma of their own.
    const std::string path = testsupport::MakeFixture(
        "r_odd_size.mov", "-f lavfi -i testsrc=size=63x47:rate=25:duration=0.2 -c:v mjpeg -pix_fmt yuvj444p");
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    // With 0 by 0 the world takes the movie's own size, as the width of 63 below shows.
    qtmlread::MovieWorld world(m.movie(), 0, 0, 6);
    ASSERT_EQ(world.error(), noErr);
    ASSERT_EQ(world.width(), 63);
    std::string decoded;
    testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) +
                         " -vsync passthrough -pix_fmt yuv420p -f rawvideo -", &decoded);
    // Odd sides round up for chroma: 63 * 47 = 2961 bytes of luma and two planes of 32 * 24 = 768,
    // 4497 in all.
    const size_t pictureBytes = 63 * 47 + 2 * 32 * 24;
    const auto times = qtmlread::MovieFrameTimes(m.movie());
    // Must hold before the loop, which cuts `decoded` into one piece for each frame time.
    ASSERT_EQ(decoded.size(), times.size() * pictureBytes);
    for (size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> picture = world.DrawI420(TimeValue(times[i]));
        ASSERT_EQ(world.error(), noErr);
        EXPECT_EQ(picture, std::vector<uint8_t>(decoded.begin() + i * pictureBytes,
                                                decoded.begin() + (i + 1) * pictureBytes));
        EXPECT_TRUE(world.PaddingUntouched());
    }
}

// One world serves all the draws, so anything left over from an earlier frame would show. Frame 3
// comes after 20 and 0 after 24, both steps back, while 4 after 3 is simply the next frame.
TEST_F(Drawing, SteppingBackDrawsTheEarlierFrameExactly) {
    const std::string path = qtmlread::H264AacMovie();
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    qtmlread::MovieWorld world(m.movie());
    const std::vector<uint8_t> expected = qtmlread::DecodeI420(path, 64, 48);
    const std::vector<int64_t> times = qtmlread::MovieFrameTimes(m.movie());
    const size_t frameBytes = 64 * 48 * 3 / 2;
    ASSERT_EQ(times.size() * frameBytes, expected.size());
    // Forward past a key frame, back, then on again.
    for (size_t frame : {20u, 3u, 4u, 24u, 0u}) {
        SCOPED_TRACE(frame);
        const auto picture = world.DrawI420(TimeValue(times[frame]));
        ASSERT_EQ(world.error(), noErr);
        const uint8_t *reference = expected.data() + frame * frameBytes;
        EXPECT_EQ(picture, std::vector<uint8_t>(reference, reference + frameBytes));
    }
    // A time inside a frame shows that frame.
    const auto inside = world.DrawI420(TimeValue(times[5] + 1));
    // One time unit after frame 5 begins, the picture must still be frame 5: with 4608 bytes a
    // frame, bytes 23040 up to 27648.
    EXPECT_EQ(inside, std::vector<uint8_t>(expected.data() + 5 * frameBytes, expected.data() + 6 * frameBytes));
}

TEST_F(Drawing, SidewaysMovieHasAnUprightBoxAndPicture) {
    // The display matrix is written when the stream is copied.
    const std::string upright = testsupport::MakeFixture(
        "r_unrotated.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -c:v libx264 -pix_fmt yuv420p");
    const std::string path = testsupport::MakeFixture(
        "r_rotated.mov", "-i " + testsupport::ShellQuote(upright) + " -c copy -metadata:s:v:0 rotate=90");
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    Rect box;
    GetMovieBox(m.movie(), &box);
    // The stored pictures stay 64 x 48; the quarter turn swaps the sides of the box.
    EXPECT_EQ(box.right - box.left, 48);
    EXPECT_EQ(box.bottom - box.top, 64);
    qtmlread::MovieWorld world(m.movie());
    const std::vector<uint8_t> picture = world.DrawI420(0);
    ASSERT_EQ(world.error(), noErr);
    // ffmpeg turns the picture upright by default.
    const std::vector<uint8_t> expected = qtmlread::DecodeI420(path, 48, 64);
    ASSERT_GE(expected.size(), picture.size());
    EXPECT_EQ(picture, std::vector<uint8_t>(expected.begin(), expected.begin() + ptrdiff_t(picture.size())));
}

TEST_F(Drawing, PlanarY420PicturesDecode) {
    // The muxer writes 'y420' only when asked to be experimental; the
    // demuxer does not know it, the services do.
    const std::string source = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -pix_fmt yuv420p ";
    const std::string path =
        testsupport::MakeFixture("r_y420.mov", source + "-c:v rawvideo -tag:v y420 -strict -2");
    const std::string raw = testsupport::MakeFixture("r_y420_source.yuv", source + "-f rawvideo");
    qtmlread::OpenMovie m(path);
    ASSERT_EQ(m.error(), noErr);
    qtmlread::MovieWorld world(m.movie());
    ASSERT_EQ(world.error(), noErr);
    const auto expected = testsupport::ReadFile(raw);
    const auto times = qtmlread::MovieFrameTimes(m.movie());
    const size_t frameBytes = 64 * 48 * 3 / 2;
    ASSERT_EQ(times.size() * frameBytes, expected.size());
    for (size_t i = 0; i < times.size(); ++i) {
        const auto picture = world.DrawI420(TimeValue(times[i]));
        ASSERT_EQ(world.error(), noErr);
        EXPECT_EQ(picture, std::vector<uint8_t>(expected.begin() + ptrdiff_t(i * frameBytes),
                                                expected.begin() + ptrdiff_t((i + 1) * frameBytes)));
    }
}

}  // namespace
