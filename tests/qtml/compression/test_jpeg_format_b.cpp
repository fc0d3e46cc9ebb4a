// JPEG pictures repacked as Motion JPEG format B: libavcodec's mjpegb decoder
// gives the very pictures its JPEG decoder gives for the original, and
// pictures the format cannot hold are refused. Pictures coded in slices
// (restart markers between rows) are joined into one segment and give the
// pictures of the same JPEG coded in one slice.
#include "platform/qtml/compression/jpeg/jpeg_format_b.h"
#include "platform/qtml/compression/jpeg/jpeg_format_b_join.h"

#include "tests/common/running/test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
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
    ctx->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(packet, int(data.size())) == 0) {
        std::memcpy(packet->data, data.data(), data.size());
        if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
            const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
            for (int p = 0; p < 3 && frame->data[p]; ++p) {
                const int w = p ? AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w) : frame->width;
                const int h = p ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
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

uint32_t Big32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct PictureCase {
    const char *name;
    const char *ffmpegArgs;  // one baseline JPEG picture without restart markers
};
void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

// The header: reserved, tag, sizes, no second field, offsets in order.
void ExpectFieldLayout(const std::vector<uint8_t> &field) {
    ASSERT_GE(field.size(), 40u);
    EXPECT_EQ(Big32(field, 0), 0u);
    EXPECT_EQ(std::string(field.begin() + 4, field.begin() + 8), "mjpg");
    const uint32_t fieldSize = Big32(field, 8), paddedSize = Big32(field, 12);
    EXPECT_LE(fieldSize, paddedSize);
    EXPECT_EQ(paddedSize, field.size());
    EXPECT_EQ(paddedSize % 4, 0u);
    EXPECT_EQ(Big32(field, 16), 0u);
    uint32_t last = 39;
    for (size_t at = 20; at <= 36; at += 4) {
        EXPECT_GT(Big32(field, at), last) << "offset at " << at;
        last = Big32(field, at);
    }
    EXPECT_LT(last, fieldSize);
    // No marker is left before the data: the table segments follow each other.
    EXPECT_NE(field[Big32(field, 20)], 0xFF);
}

class FormatB : public testing::TestWithParam<PictureCase> {};

TEST_P(FormatB, DecodesToTheSamePictureAsTheJpeg) {
    const PictureCase &c = GetParam();
    const auto jpeg = testsupport::ReadFile(
        MakeFixture(std::string("fmtb-") + c.name + ".jpg",
                    std::string(c.ffmpegArgs) + " -frames:v 1 -threads 1 -c:v mjpeg -f mjpeg"));
    ASSERT_GT(jpeg.size(), 100u);
    std::vector<uint8_t> field;
    ASSERT_EQ(qtml::RepackJpegAsFormatB(jpeg.data(), jpeg.size(), field), noErr);
    ExpectFieldLayout(field);

    const auto original = DecodePicture(AV_CODEC_ID_MJPEG, jpeg);
    ASSERT_FALSE(original.empty());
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
    const auto whole = testsupport::ReadFile(MakeFixture(
        "fmtb-testsrc_160x120.jpg", "-f lavfi -i testsrc2=size=160x120 -pix_fmt yuvj420p "
                                    "-frames:v 1 -threads 1 -c:v mjpeg -f mjpeg"));
    ASSERT_GT(whole.size(), 100u);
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
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0) {
            progressive[i + 1] = 0xC2;
            break;
        }
    std::vector<uint8_t> field;
    EXPECT_EQ(qtml::RepackJpegAsFormatB(progressive.data(), progressive.size(), field), codecErr);
}

void Serially(int count, const std::function<void(int)> &job) {
    for (int i = 0; i < count; ++i) job(i);
}

void OneThreadEach(int count, const std::function<void(int)> &job) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(job, i);
    for (auto &t : threads) t.join();
}

// One picture coded by ffmpeg in slices (a restart marker before every row
// of macroblocks) or in one.
std::vector<uint8_t> SlicedJpeg(const PictureCase &c, bool sliced) {
    const std::string threads = sliced ? " -threads 4 -thread_type slice" : " -threads 1";
    return testsupport::ReadFile(MakeFixture(
        std::string("fmtb-join-") + c.name + (sliced ? "-sliced" : "-whole") + ".jpg",
        std::string(c.ffmpegArgs) + " -frames:v 1" + threads + " -c:v mjpeg -f mjpeg"));
}

class FormatBJoin : public testing::TestWithParam<PictureCase> {};

TEST_P(FormatBJoin, SlicesJoinedGiveTheOneSlicePictureInAsFewBytes) {
    const PictureCase &c = GetParam();
    const auto sliced = SlicedJpeg(c, true);
    const auto whole = SlicedJpeg(c, false);
    ASSERT_GT(sliced.size(), 100u);
    const auto pictures = DecodePicture(AV_CODEC_ID_MJPEG, whole);
    ASSERT_FALSE(pictures.empty());
    ASSERT_TRUE(DecodePicture(AV_CODEC_ID_MJPEG, sliced) == pictures);
    std::vector<uint8_t> wholeField;
    ASSERT_EQ(qtml::RepackJpegAsFormatB(whole.data(), whole.size(), wholeField), noErr);

    for (const auto &run : {qtml::RunJobs(Serially), qtml::RunJobs(OneThreadEach)}) {
        std::vector<uint8_t> field;
        ASSERT_TRUE(qtml::JoinJpegSegmentsAsFormatB(sliced.data(), sliced.size(), field, run));
        ExpectFieldLayout(field);
        EXPECT_TRUE(DecodePicture(AV_CODEC_ID_MJPEGB, field) == pictures);
        // Both have tables fitted to the picture.
        EXPECT_LE(double(field.size()), 1.005 * double(wholeField.size()) + 8);
    }
    // A picture in one slice already is taken as well.
    std::vector<uint8_t> field;
    ASSERT_TRUE(qtml::JoinJpegSegmentsAsFormatB(whole.data(), whole.size(), field, Serially));
    EXPECT_TRUE(DecodePicture(AV_CODEC_ID_MJPEGB, field) == pictures);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatBJoin,
    testing::Values(
        PictureCase{"testsrc_320x240", "-f lavfi -i testsrc2=size=320x240 -pix_fmt yuvj420p"},
        PictureCase{"noise_odd_95x37",
                    "-f lavfi -i testsrc2=size=95x37 -vf noise=alls=100:allf=u -pix_fmt yuvj420p "
                    "-q:v 1"},
        // Black left, white right: every row begins far from where the one
        // before ended, so the DC differences that join them are the largest.
        PictureCase{"halves_q1_100x70",
                    "-f lavfi -i color=black:size=100x70 -vf "
                    "\"geq=lum='if(gt(X,50),255,0)':cb=128:cr=128\" -pix_fmt yuvj420p -q:v 1"},
        PictureCase{"testsrc_422_97x50", "-f lavfi -i testsrc2=size=97x50 -pix_fmt yuvj422p"},
        PictureCase{"testsrc_444_48x40", "-f lavfi -i testsrc2=size=48x40 -pix_fmt yuvj444p"},
        PictureCase{"grey_one_row_200x16", "-f lavfi -i color=gray:size=200x16 -pix_fmt yuvj420p"}),
    [](const auto &info) { return std::string(info.param.name); });

// What the join does not take apart it refuses, so that the caller codes the
// picture in one slice instead.
TEST(FormatBJoinRefused, CutDamagedAndOtherPictures) {
    const PictureCase source{"testsrc_320x240", "-f lavfi -i testsrc2=size=320x240 -pix_fmt yuvj420p"};
    const auto sliced = SlicedJpeg(source, true);
    ASSERT_GT(sliced.size(), 1000u);
    std::vector<uint8_t> field;
    for (size_t cut : {size_t(0), size_t(3), size_t(100), sliced.size() / 2, sliced.size() - 1}) {
        std::vector<uint8_t> part(sliced.begin(), sliced.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(qtml::JoinJpegSegmentsAsFormatB(part.data(), part.size(), field, Serially)) << cut;
    }
    std::vector<uint8_t> progressive = sliced;
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0) {
            progressive[i + 1] = 0xC2;
            break;
        }
    EXPECT_FALSE(qtml::JoinJpegSegmentsAsFormatB(progressive.data(), progressive.size(), field, Serially));
    EXPECT_FALSE(qtml::JoinJpegSegmentsAsFormatB(nullptr, 0, field, Serially));
    // Bytes flipped in the coded data: refused, or what comes out is a field
    // (the sanitizer run checks that nothing is read or written out of bounds).
    for (int k = 0; k < 64; ++k) {
        std::vector<uint8_t> flipped = sliced;
        flipped[sliced.size() / 2 + size_t(k) * 7 % (sliced.size() / 3)] ^= uint8_t(0x5A + k);
        if (qtml::JoinJpegSegmentsAsFormatB(flipped.data(), flipped.size(), field, Serially)) {
            EXPECT_EQ(std::string(field.begin() + 4, field.begin() + 8), "mjpg");
        }
    }
}

}  // namespace
