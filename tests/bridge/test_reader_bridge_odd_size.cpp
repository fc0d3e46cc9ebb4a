// A movie of odd width and height read through the reader and the bridge,
// then unpacked by the pass-through decoder as the host gets it: every plane
// is ffmpeg's decode byte for byte, the chroma of the odd last column and
// row included.
#include "bridge/reader_bridge.h"
#include "tests/common/comparing/ffmpeg_reference.h"
#include "qt_plugin/raw_codecs.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 175, kHeight = 143;

// One plane of `width` x `height` samples at `stride` bytes a row.
std::vector<uint8_t> Plane(const uint8_t *data, int stride, int width, int height) {
    std::vector<uint8_t> plane;
    for (int row = 0; row < height; ++row)
        plane.insert(plane.end(), data + size_t(row) * stride,
                     data + size_t(row) * stride + width);
    return plane;
}

TEST(BridgeOddSize, PicturesAreFfmpegsDecodeInTheHostsLayout) {
    // testsrc2 evens its own size, so the picture is scaled to the odd one.
    const std::string movie = testsupport::MakeFixture(
        "bridge_odd_175x143.mkv", "-f lavfi -i testsrc2=size=176x144:rate=10 -vf scale=175:143 "
                                  "-frames:v 4 -pix_fmt yuv420p -c:v ffv1");
    // ffmpeg's 4:2:0 of an odd size rounds the chroma up: 88 x 72.
    const int refChromaWidth = (kWidth + 1) / 2, refChromaHeight = (kHeight + 1) / 2;
    const size_t refLuma = size_t(kWidth) * kHeight;
    const size_t refChroma = size_t(refChromaWidth) * refChromaHeight;
    const size_t refFrame = refLuma + 2 * refChroma;
    const std::vector<uint8_t> reference =
        ffref::FfmpegOutput(movie, "-f rawvideo -pix_fmt yuv420p");
    ASSERT_EQ(reference.size(), 4 * refFrame);

    ASSERT_EQ(qt_reader_open(movie.c_str()), 0);
    QTMovieInfo info{};
    QTTrackInfo video{}, audio{};
    ASSERT_EQ(qt_reader_get_info(&info, &video, &audio), 0);
    ASSERT_EQ(qt_reader_start(), 0);
    const uint32_t room = qt_reader_max_sample_size();
    // A guard past the room the bridge asks for shows any write beyond it.
    std::vector<uint8_t> buffer(size_t(room) + 64, 0xA5);
    uint8_t *data = buffer.data();

    AVCodecContext context{};
    context.width = kWidth;
    context.height = kHeight;
    int frames = 0;
    for (int call = 0; call < 100; ++call) {
        uint32_t bytes = 0;
        int32_t track = 0;
        uint64_t start = 0, end = 0;
        if (qt_reader_next_sample(&data, &bytes, &track, &start, &end) != 0) break;
        if (track != video.trackIndex) continue;
        ASSERT_LT(frames, 4);
        EXPECT_EQ(bytes, uint32_t(refFrame));
        EXPECT_LE(bytes, room);
        for (size_t i = room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << i;

        AVFrame picture{};
        int gotPicture = 0;
        ASSERT_EQ(mpeg4_qt_decode(&context, &picture, &gotPicture, data, int(bytes)),
                  int(bytes));
        ASSERT_EQ(gotPicture, 1);
        const uint8_t *ref = reference.data() + size_t(frames) * refFrame;
        EXPECT_EQ(Plane(picture.data[0], picture.linesize[0], kWidth, kHeight),
                  Plane(ref, kWidth, kWidth, kHeight))
            << "Y of frame " << frames;
        for (int p = 1; p <= 2; ++p) {
            ASSERT_EQ(picture.linesize[p], refChromaWidth);
            EXPECT_EQ(picture.data[p] + refChroma, data + refLuma + size_t(p) * refChroma);
            EXPECT_EQ(Plane(picture.data[p], picture.linesize[p], refChromaWidth, refChromaHeight),
                      Plane(ref + refLuma + (p - 1) * refChroma, refChromaWidth, refChromaWidth,
                            refChromaHeight))
                << (p == 1 ? "U" : "V") << " of frame " << frames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, 4);
    qt_reader_stop();
    qt_reader_close();
}

}  // namespace
