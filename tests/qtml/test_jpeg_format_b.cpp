// JPEG pictures repacked as Motion JPEG format B: libavcodec's mjpegb decoder
// gives the very pictures its JPEG decoder gives for the original, and
// pictures the format cannot hold are refused.
#include "platform/qtml/jpeg_format_b.h"

#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MakeFixture;

// The planes of the one picture `decoder` makes of `data`; empty on failure.
std::vector<uint8_t> DecodePicture(AVCodecID decoder, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> planes;
    const AVCodec *codec = avcodec_find_decoder(decoder);
    if (!codec) return planes;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Makes the decoder fail on damaged data instead of patching it up, so a bad repack shows as
    // an empty result and not as a slightly different picture.
    ctx->err_recognition = AV_EF_EXPLODE;
    // av_new_packet adds the zeroed padding that libavcodec's readers may run into past the data.
    // A plain vector has none, hence the copy.
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(packet, int(data.size())) == 0) {
        std::memcpy(packet->data, data.data(), data.size());
        if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
            const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
            // Stops at the first null plane, so a format with fewer than three planes gives just
            // those it has.
            for (int p = 0; p < 3 && frame->data[p]; ++p) {
                // Chroma sizes round up, as the last odd column or row still has a chroma sample:
                // 95x37 in 4:2:0 gives planes of 48x19.
                const int w = p ? AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w) : frame->width;
                const int h = p ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
                // Copies row by row and leaves out the bytes between the width and linesize. Their
                // content and number may differ between two decoders of the same picture.
                for (int y = 0; y < h; ++y)
                    planes.insert(planes.end(), frame->data[p] + y * frame->linesize[p],
                                  frame->data[p] + y * frame->linesize[p] + w);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return planes;
}

// Reads four bytes from `at` without a range check, so the caller must make sure that at + 4 is
// within the vector.
uint32_t Big32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct PictureCase {
    const char *name;
    const char *ffmpegArgs;  // one baseline JPEG picture without restart markers
};
// googletest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

class FormatB : public testing::TestWithParam<PictureCase> {};

TEST_P(FormatB, DecodesToTheSamePictureAsTheJpeg) {
    const PictureCase &c = GetParam();
    const auto jpeg = testsupport::ReadFile(
        MakeFixture(std::string("fmtb-") + c.name + ".jpg",
                    std::string(c.ffmpegArgs) + " -frames:v 1 -threads 1 -c:v mjpeg -f mjpeg"));
    ASSERT_GT(jpeg.size(), 100u);
    std::vector<uint8_t> field;
    ASSERT_EQ(qtml::RepackJpegAsFormatB(jpeg.data(), jpeg.size(), field), noErr);

    // The header: reserved, tag, sizes, no second field, offsets in order.
    ASSERT_GE(field.size(), 40u);
    EXPECT_EQ(Big32(field, 0), 0u);
    EXPECT_EQ(std::string(field.begin() + 4, field.begin() + 8), "mjpg");
    const uint32_t fieldSize = Big32(field, 8), paddedSize = Big32(field, 12);
    EXPECT_LE(fieldSize, paddedSize);
    EXPECT_EQ(paddedSize, field.size());
    EXPECT_EQ(paddedSize % 4, 0u);
    EXPECT_EQ(Big32(field, 16), 0u);
    // The header's last byte is 39, so the first of the five offsets (at 20, 24, 28, 32 and 36)
    // must be 40 or more, and each later one must be greater than the one before.
    uint32_t last = 39;
    for (size_t at = 20; at <= 36; at += 4) {
        EXPECT_GT(Big32(field, at), last) << "offset at " << at;
        last = Big32(field, at);
    }
    // Measured against the unpadded size: the last part has to start within the field proper, not
    // in its padding.
    EXPECT_LT(last, fieldSize);
    // No marker is left before the data: the table segments follow each other.
    EXPECT_NE(field[Big32(field, 20)], 0xFF);

    const auto original = DecodePicture(AV_CODEC_ID_MJPEG, jpeg);
    // DecodePicture returns an empty vector on failure, so without this check two failed decodes
    // would compare as equal.
    ASSERT_FALSE(original.empty());
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print whole planes of bytes.
    EXPECT_TRUE(DecodePicture(AV_CODEC_ID_MJPEGB, field) == original);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatB,
    testing::Values(
        PictureCase{"testsrc_160x120", "-f lavfi -i testsrc2=size=160x120 -pix_fmt yuvj420p"},
        // Noise makes many 0xFF bytes in the coded data, each stuffed in JPEG.
        PictureCase{"noise_odd_95x37",
                    "-f lavfi -i testsrc2=size=95x37 -vf noise=alls=100:allf=u -pix_fmt yuvj420p "
                    "-q:v 1"},
        PictureCase{"grey_422_64x64", "-f lavfi -i color=gray:size=64x64 -pix_fmt yuvj422p"}),
    [](const auto &info) { return std::string(info.param.name); });

// What format B cannot hold is refused, not stored broken.
TEST(FormatBRefused, RestartMarkersCutStreamsAndOtherData) {
    const auto sliced = testsupport::ReadFile(MakeFixture(
        "fmtb-sliced.jpg", "-f lavfi -i testsrc2=size=320x240 -pix_fmt yuvj420p -frames:v 1 "
                           "-threads 4 -thread_type slice -c:v mjpeg -f mjpeg"));
    // The same name and arguments as FormatB's testsrc_160x120 case, so the bytes cut and altered
    // below come from a picture known to repack. Change both together.
    const auto whole = testsupport::ReadFile(MakeFixture(
        "fmtb-testsrc_160x120.jpg", "-f lavfi -i testsrc2=size=160x120 -pix_fmt yuvj420p "
                                    "-frames:v 1 -threads 1 -c:v mjpeg -f mjpeg"));
    // Also keeps the iterator arithmetic below, up to begin() + 60, within the vector.
    ASSERT_GT(whole.size(), 100u);
    // Each case but the first and the empty one damages `whole` in one place: dropping the last
    // two bytes removes the end marker FF D9, and skipping the first two removes the start marker
    // FF D8.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"restart markers", sliced},
        {"no end of image", std::vector<uint8_t>(whole.begin(), whole.end() - 2)},
        {"cut in the tables", std::vector<uint8_t>(whole.begin(), whole.begin() + 60)},
        {"not a JPEG", std::vector<uint8_t>(whole.begin() + 2, whole.end())},
        {"empty", {}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> field;
        EXPECT_EQ(qtml::RepackJpegAsFormatB(c.bytes.data(), c.bytes.size(), field), codecErr)
            << c.name;
    }
    // A progressive frame is not baseline.
    std::vector<uint8_t> progressive = whole;
    // Turns the first baseline frame marker, FF C0, into the progressive one, FF C2, and leaves
    // all else alone, so the refusal can only come from the frame type. If no marker were found,
    // the picture would stay acceptable and the check below would fail.
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0) {
            progressive[i + 1] = 0xC2;
            break;
        }
    std::vector<uint8_t> field;
    EXPECT_EQ(qtml::RepackJpegAsFormatB(progressive.data(), progressive.size(), field), codecErr);
}

}  // namespace
