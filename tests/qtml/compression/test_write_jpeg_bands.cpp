// A picture large enough to be converted by many threads in many bands comes
// out of the Photo JPEG compressor whole: every row decodes to its source,
// stretched to the full range, odd last row included.
#include "platform/qtml/compression/standard_compression_range.h"
#include "tests/qtml/support/write_support.h"

#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Sends one '2vuy' picture through the Standard Compression component as JPEG, decodes the result
// with libavcodec and compares it with the source row by row. The source samples go through
// FullRangeLuma and FullRangeChroma first, since the decoded picture is expected in full range.
// The odd height leaves a last row without a partner to share its chroma with.
constexpr int kWidth = 1280, kHeight = 721;

// Smooth luma with a row number in it, chroma repeated on both rows of a pair.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *px = p.data() + (size_t(y) * kWidth + x) * 2;
            // Even x holds Cb, 97 to 160, and odd x holds Cr, 96 to 159. Cr depends on y / 2, so
            // rows 0 and 1 both get 96 and rows 2 and 3 get 97; joining a pair's chroma for 4:2:0
            // then loses nothing.
            px[0] = uint8_t((x & 1) ? 96 + (y / 2) % 64 : 160 - x / 16 % 64);
            px[1] = uint8_t(32 + (x / 8 + y / 4) % 180);
        }
    return p;
}

const AVCodec *SystemDecoder(AVCodecID id) {
    // The iterator keeps its position here and must start from null.
    void *opaque = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&opaque))
        if (codec->id == id && av_codec_is_decoder(codec)) return codec;
    return nullptr;
}

TEST(WriteJpegBands, EveryRowDecodesToItsSource) {
    wtest::QuickTimeStarted started;
    std::vector<uint8_t> pixels = Picture();
    // A Rect is top, left, bottom, right, so the height comes before the width.
    const Rect bounds = {0, 0, kHeight, kWidth};
    GWorldPtr world = nullptr;
    ASSERT_EQ(QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0,
                                 pixels.data(), kWidth * 2),
              noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    ComponentInstance ci = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    ASSERT_NE(ci, nullptr);
    ASSERT_EQ(SCDefaultPixMapSettings(ci, pm, 1), noErr);
    SCSpatialSettings spatial = {};
    // Reading the settings first lets the codec and quality change while the other fields keep
    // their values.
    SCGetInfo(ci, scSpatialSettingsType, &spatial);
    spatial.codecType = kJPEGCodecType;
    spatial.spatialQuality = codecMaxQuality;
    SCSetInfo(ci, scSpatialSettingsType, &spatial);
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(SCCompressSequenceBegin(ci, pm, nullptr, &desc), noErr);
    Handle data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(SCCompressSequenceFrame(ci, pm, nullptr, &data, &size, nullptr), noErr);

    AVCodecContext *decoder = avcodec_alloc_context3(SystemDecoder(AV_CODEC_ID_MJPEG));
    ASSERT_EQ(avcodec_open2(decoder, decoder->codec, nullptr), 0);
    AVPacket *packet = av_packet_alloc();
    // av_new_packet also allocates the zeroed padding that decoders may read past the end of the
    // data.
    ASSERT_EQ(av_new_packet(packet, size), 0);
    std::copy(*data, *data + size, packet->data);
    AVFrame *frame = av_frame_alloc();
    ASSERT_EQ(avcodec_send_packet(decoder, packet), 0);
    ASSERT_EQ(avcodec_receive_frame(decoder, frame), 0);
    ASSERT_EQ(frame->width, kWidth);
    ASSERT_EQ(frame->height, kHeight);

    // A band left out or converted from the wrong rows is far off its source.
    for (int y = 0; y < kHeight; ++y) {
        int worstLuma = 0, worstChroma = 0;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t *px = pixels.data() + (size_t(y) * kWidth + x) * 2;
            const int luma = frame->data[0][y * frame->linesize[0] + x];
            worstLuma = std::max(worstLuma, std::abs(luma - qtml::FullRangeLuma(px[1])));
            // Pixels 4 and 5 share chroma column 2: the even one carries its Cb, the odd one its
            // Cr. Row 720 reads chroma row 360, which it has to itself.
            const int plane = (x & 1) ? 2 : 1;
            const int chroma = frame->data[plane][(y / 2) * frame->linesize[plane] + x / 2];
            worstChroma = std::max(worstChroma, std::abs(chroma - qtml::FullRangeChroma(px[0])));
        }
        // JPEG is lossy even at the highest quality, so a small error is allowed; checking each
        // row by itself names the one that went wrong.
        ASSERT_LE(worstLuma, 8) << "row " << y;
        ASSERT_LE(worstChroma, 8) << "row " << y;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    SCCompressSequenceEnd(ci);
    CloseComponent(ci);
    DisposeGWorld(world);
}

}  // namespace
