// "mpeg4_qt" through the host framework: picture layout, plane offsets,
// empty and short packets, short output buffers, odd sizes.
#include "tests/qt_plugin/module_setup.h"
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/raw_codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A codec context opened on the module's registered video encoder or decoder.
class VideoCodec {
public:
    VideoCodec(bool encoder, int width, int height) {
        // Registration comes before the lookups below, which search the registered codecs by id.
        qtplugin_test::RegisterModuleOnce();
        ctx_.width = width;
        ctx_.height = height;
        AVCodec *codec = encoder ? avcodec_find_encoder(CODEC_ID_MPEG4_QT)
                                 : avcodec_find_decoder(CODEC_ID_MPEG4_QT);
        EXPECT_NE(codec, nullptr);
        if (codec) {
            EXPECT_EQ(avcodec_open(&ctx_, codec), 0);
        }
    }
    ~VideoCodec() { avcodec_close(&ctx_); }
    AVCodecContext *context() { return &ctx_; }

private:
    AVCodecContext ctx_{};
};

// Three tightly packed planes with a distinct fill each.
struct SourcePicture {
    // Chroma sizes round up, so a 3x3 picture has 9 luma bytes and 2 x 2 = 4 in each chroma plane.
    SourcePicture(int width, int height)
        : y(size_t(width) * height), u(size_t((width + 1) / 2) * size_t((height + 1) / 2)),
          v(u.size()) {
        // The fills start at 1, 2 and 3 and rise in different steps, so swapped planes or a
        // shifted offset fail the comparisons.
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7 + 1);
        for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i * 5 + 2);
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 3 + 3);
        frame.data[0] = y.data();
        frame.data[1] = u.data();
        frame.data[2] = v.data();
        frame.linesize[0] = width;
        frame.linesize[1] = frame.linesize[2] = (width + 1) / 2;
    }
    // Declaration order matters: v takes its size from u, so u has to be constructed first.
    std::vector<uint8_t> y, u, v;
    // Holds bare pointers into the vectors above and is valid only while they live; a copied
    // SourcePicture would still point at the original's planes.
    AVFrame frame{};
};

constexpr uint8_t kGuard = 0xEE;

// True as well when `from` is at or past the end, since there is nothing left to check.
bool AllGuard(const std::vector<uint8_t> &bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] != kGuard) return false;
    return true;
}

TEST(RawVideoCodec, EncodesPlanesYThenUThenVWithoutGaps) {
    VideoCodec encoder(true, 320, 240);
    SourcePicture picture(320, 240);
    // Luma takes 320 x 240 = 76800 bytes and each chroma plane 160 x 120 = 19200. U therefore
    // starts at 76800, V at 96000, and the picture ends at 115200, followed by 64 guard bytes.
    std::vector<uint8_t> packet(115200 + 64, kGuard);

    ASSERT_EQ(avcodec_encode_video(encoder.context(), packet.data(), int(packet.size()),
                                   &picture.frame),
              115200);
    EXPECT_EQ(memcmp(packet.data(), picture.y.data(), 76800), 0);
    EXPECT_EQ(memcmp(packet.data() + 76800, picture.u.data(), 19200), 0);
    EXPECT_EQ(memcmp(packet.data() + 96000, picture.v.data(), 19200), 0);
    EXPECT_TRUE(AllGuard(packet, 115200));
}

TEST(RawVideoCodec, RefusesAnOutputBufferSmallerThanThePicture) {
    VideoCodec encoder(true, 320, 240);
    SourcePicture picture(320, 240);
    // 115199 is one byte short. The vector keeps its full size whatever is claimed, so a partial
    // write before the refusal would show.
    for (int size : {115199, 1, 0, -1}) {
        std::vector<uint8_t> packet(115200, kGuard);
        EXPECT_EQ(avcodec_encode_video(encoder.context(), packet.data(), size, &picture.frame),
                  -1)
            << size;
        EXPECT_TRUE(AllGuard(packet, 0)) << size;
    }
}

// Decoding copies no pixels: the frame's planes are addresses inside the packet, so the packet
// must outlive any use of the picture.
TEST(RawVideoCodec, DecodePointsPlanesIntoThePacket) {
    VideoCodec decoder(false, 320, 240);
    std::vector<uint8_t> packet(115200);
    AVFrame picture{};
    int gotPicture = 0;

    ASSERT_EQ(avcodec_decode_video(decoder.context(), &picture, &gotPicture, packet.data(),
                                   int(packet.size())),
              115200);
    EXPECT_EQ(gotPicture, 1);
    EXPECT_EQ(picture.data[0], packet.data());
    EXPECT_EQ(picture.data[1], packet.data() + 76800);
    EXPECT_EQ(picture.data[2], packet.data() + 96000);
    EXPECT_EQ(picture.data[3], nullptr);
    const int expectedLinesizes[4] = {320, 160, 160, 0};
    EXPECT_EQ(memcmp(picture.linesize, expectedLinesizes, sizeof expectedLinesizes), 0);
    // The module-wide record holds the same picture.
    EXPECT_EQ(memcmp(g_decodedPicture.data, picture.data, sizeof picture.data), 0);
    EXPECT_EQ(memcmp(g_decodedPicture.linesize, picture.linesize, sizeof picture.linesize), 0);
}

// A size of zero or below counts as nothing to decode and returns 0, while 1 to 115199 bytes is an
// error and returns -1. Both clear gotPicture.
TEST(RawVideoCodec, EmptyOrShortPacketsGiveNoPictureAndLeaveTheFrameAlone) {
    VideoCodec decoder(false, 320, 240);
    std::vector<uint8_t> packet(115200);
    const struct {
        int size;
        int expectedResult;
    } cases[] = {{0, 0}, {-4, 0}, {1, -1}, {115199, -1}};
    for (const auto &c : cases) {
        AVFrame picture{};
        // The sentinel address, the 77 and the 5 are values the decoder would not produce, so the
        // checks tell a field left alone from one that was written.
        uint8_t sentinel = 0;
        picture.data[0] = &sentinel;
        picture.linesize[0] = 77;
        int gotPicture = 5;
        EXPECT_EQ(avcodec_decode_video(decoder.context(), &picture, &gotPicture, packet.data(),
                                       c.size),
                  c.expectedResult)
            << c.size;
        EXPECT_EQ(gotPicture, 0) << c.size;
        EXPECT_EQ(picture.data[0], &sentinel) << c.size;
        EXPECT_EQ(picture.linesize[0], 77) << c.size;
    }
}

// Odd sizes keep the integer plane sizes: chroma planes of (W x H) / 4 bytes
// at W x H and W x H + (W x H) / 4, rows of W / 2 samples. What the encoder
// writes the decoder finds, and every plane lies inside the packet.
TEST(RawVideoCodec, OddSizesRoundTripInsideThePacket) {
    // Chroma planes of ceil(W / 2) x ceil(H / 2), as FFmpeg lays them out.
    const struct {
        int width, height;
        // For 321x241, luma is 77361 bytes and chroma 161 x 121 = 19481, so U starts at 77361, V
        // at 96842 and the packet ends at 116323.
        int packetSize, uOffset, vOffset, chromaLinesize;
    } cases[] = {
        {3, 3, 17, 9, 13, 2},
        {321, 241, 116323, 77361, 96842, 161},
        {2, 1, 4, 2, 3, 1},
        {1, 1, 3, 1, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        VideoCodec encoder(true, c.width, c.height);
        VideoCodec decoder(false, c.width, c.height);
        SourcePicture source(c.width, c.height);
        std::vector<uint8_t> packet(size_t(c.packetSize) + 16, kGuard);
        // The encoder is told the exact packet size, without the 16 guard bytes, so an exact fit
        // must be accepted and nothing may spill over.
        ASSERT_EQ(avcodec_encode_video(encoder.context(), packet.data(), c.packetSize,
                                       &source.frame),
                  c.packetSize);
        EXPECT_TRUE(AllGuard(packet, size_t(c.packetSize)));

        AVFrame picture{};
        int gotPicture = 0;
        ASSERT_EQ(avcodec_decode_video(decoder.context(), &picture, &gotPicture, packet.data(),
                                       c.packetSize),
                  c.packetSize);
        EXPECT_EQ(picture.data[1] - packet.data(), c.uOffset);
        EXPECT_EQ(picture.data[2] - packet.data(), c.vOffset);
        EXPECT_EQ(picture.linesize[1], c.chromaLinesize);
        EXPECT_EQ(picture.linesize[2], c.chromaLinesize);
        // Whole planes compare in one call because neither the source nor the packet pads its
        // rows.
        EXPECT_EQ(memcmp(picture.data[0], source.y.data(), source.y.size()), 0);
        EXPECT_EQ(memcmp(picture.data[1], source.u.data(), source.u.size()), 0);
        EXPECT_EQ(memcmp(picture.data[2], source.v.data(), source.v.size()), 0);
        // The V plane ends where the packet does.
        EXPECT_EQ(c.vOffset + int(source.v.size()), c.packetSize);
    }
}

TEST(RawVideoCodec, NegativeOrHugeSizesAreRefused) {
    uint8_t buffer[16] = {};
    // A 2x2 picture needs only 4 + 1 + 1 = 6 bytes and would fit the 16-byte buffer, so the
    // refusals below come from the context's dimensions.
    SourcePicture tiny(2, 2);
    const struct {
        int width, height;
    } cases[] = {{-2, 2}, {2, -2}, {65536, 32768}};
    for (const auto &c : cases) {
        VideoCodec encoder(true, c.width, c.height);
        EXPECT_EQ(avcodec_encode_video(encoder.context(), buffer, sizeof buffer, &tiny.frame), -1)
            << c.width << "x" << c.height;
        VideoCodec decoder(false, c.width, c.height);
        AVFrame picture{};
        int got = 0;
        EXPECT_EQ(avcodec_decode_video(decoder.context(), &picture, &got, buffer, sizeof buffer),
                  -1);
        // Unlike an empty packet, impossible dimensions give -1, but here too no picture is
        // reported.
        EXPECT_EQ(got, 0);
    }
    // Zero width is not an error: every plane is empty, so encoding succeeds with 0 bytes.
    VideoCodec empty(true, 0, 240);
    EXPECT_EQ(avcodec_encode_video(empty.context(), buffer, sizeof buffer, &tiny.frame), 0);
}

}  // namespace
