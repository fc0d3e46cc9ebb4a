// Coding a JPEG picture a row of macroblocks a job gives the very bytes of
// libavcodec's slice-threaded Motion JPEG encoder for the same pixels, at
// every size (a short last row, odd widths, one row exactly), in any order
// and at once; pictures after the first come out right too, and a row that
// cannot be filled fails the picture.
#include "platform/qtml/compression/jpeg/jpeg_row_encoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qtml::JpegRowEncoder;

// Checks JpegRowEncoder byte for byte against libavcodec's own Motion JPEG encoder. Painted makes
// synthetic pictures, SliceThreaded turns them into reference JPEGs, and CopyRows feeds the same
// pixels to the row encoder a strip at a time. Options sets up both codec contexts, because a
// setting that differed between them could change the bytes. One encoder serves both pictures and
// both ways of running the jobs, so state left over from an earlier picture would show as a
// mismatch.
void Options(AVCodecContext *c, int width, int height) {
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->color_range = AVCOL_RANGE_JPEG;
    c->time_base = {1, 25};
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->qmin = 1;
    c->global_quality = FF_QP2LAMBDA * 3;
}

AVFrame *Painted(int width, int height, int seed) {
    AVFrame *f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    f->color_range = AVCOL_RANGE_JPEG;
    // Format and size must be set before this call, which lays out the planes from them. Rows may
    // come out padded, so samples are addressed through linesize, not width.
    av_frame_get_buffer(f, 0);
    for (int p = 0; p < 3; ++p) {
        // Chroma sizes round up, so a 33x17 picture has 17x9 chroma planes and its last odd column
        // and row are painted too.
        const int w = p ? (width + 1) / 2 : width, h = p ? (height + 1) / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y * 40503 + p)) >> 27;
                // At x = 7, y = 0 and seed 1 the luma sample is 35 + 0 + 17 + 70 + 10 = 132;
                // larger sums wrap at 256.
                f->data[p][y * f->linesize[p] + x] =
                    uint8_t((x * 5 + y * 3 + seed * 17 + ((x / 7 + y / 5) & 1) * 70 + noise) % 256);
            }
    }
    return f;
}

// What libavcodec writes with slice threads, picture by picture.
std::vector<std::vector<uint8_t>> SliceThreaded(const std::vector<AVFrame *> &pictures) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    Options(c, pictures[0]->width, pictures[0]->height);
    c->thread_count = 3;
    c->thread_type = FF_THREAD_SLICE;
    std::vector<std::vector<uint8_t>> out;
    // When the encoder does not open, the list stays empty, and the caller's count check then ends
    // the test before anything is compared.
    if (avcodec_open2(c, codec, nullptr) == 0) {
        AVPacket *packet = av_packet_alloc();
        for (size_t i = 0; i < pictures.size(); ++i) {
            pictures[i]->pts = int64_t(i);
            // With AV_CODEC_FLAG_QSCALE the quality is taken from the frame, so it must equal the
            // value the test passes to Encode.
            pictures[i]->quality = c->global_quality;
            if (avcodec_send_frame(c, pictures[i]) == 0 && avcodec_receive_packet(c, packet) == 0)
                out.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avcodec_free_context(&c);
    return out;
}

// Copies rows [first, end) of `picture` into `rows`.
bool CopyRows(const AVFrame *picture, int first, int end, AVFrame *rows) {
    // The strip must be exactly as tall as the rows asked for, a short last one included; anything
    // else is reported as a row that could not be filled.
    if (rows->width != picture->width || rows->height != end - first) return false;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (picture->width + 1) / 2 : picture->width;
        // `first` has to be even for the strip to start on a chroma row. Luma rows [32, 33) give
        // chroma rows [16, 17), so a lone last row still brings its chroma.
        const int from = p ? first / 2 : first, to = p ? (end + 1) / 2 : end;
        for (int y = from; y < to; ++y)
            std::memcpy(rows->data[p] + (y - from) * rows->linesize[p],
                        picture->data[p] + y * picture->linesize[p], size_t(w));
    }
    return true;
}

void Serially(int count, const std::function<void(int)> &job) {
    for (int i = count - 1; i >= 0; --i) job(i);  // last row first: order must not matter
}

void AllAtOnce(int count, const std::function<void(int)> &job) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(job, i);
    // Waiting for every thread keeps the promise that all jobs are done on return; the jobs use
    // the caller's data, which must outlive them.
    for (auto &t : threads) t.join();
}

// Where two pictures first differ, for a readable failure; -1 when equal.
long FirstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return long(i);
    // When one is a prefix of the other, the shorter length is the answer: sizes 5 and 7 with five
    // equal bytes give 5.
    return a.size() == b.size() ? -1 : long(n);
}

struct Size {
    int width, height;
};

class RowEncoderBytes : public testing::TestWithParam<Size> {};

TEST_P(RowEncoderBytes, EqualTheSliceThreadedEncoders) {
    // Plain variables: a lambda cannot capture structured bindings in C++17.
    const int width = GetParam().width, height = GetParam().height;
    std::vector<AVFrame *> pictures = {Painted(width, height, 1), Painted(width, height, 2)};
    const std::vector<std::vector<uint8_t>> expected = SliceThreaded(pictures);
    ASSERT_EQ(expected.size(), pictures.size());

    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    std::unique_ptr<JpegRowEncoder> encoder = JpegRowEncoder::Create(
        codec, width, height, [&](AVCodecContext *c) { Options(c, width, height); });
    ASSERT_NE(encoder, nullptr);
    for (const qtml::RunJobs &run : {qtml::RunJobs(Serially), qtml::RunJobs(AllAtOnce)}) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::vector<uint8_t> jpeg;
            const AVFrame *picture = pictures[i];
            ASSERT_TRUE(encoder->Encode(
                [&](int first, int end, AVFrame *rows) { return CopyRows(picture, first, end, rows); },
                FF_QP2LAMBDA * 3, run, jpeg));
            EXPECT_EQ(FirstDifference(jpeg, expected[i]), -1)
                << "picture " << i << ": " << jpeg.size() << " bytes, expected "
                << expected[i].size();
        }
    }
    for (AVFrame *&f : pictures) av_frame_free(&f);
}

// Against 16-line macroblock rows, 1080 leaves 8 lines over, 486 leaves 6, 47 leaves 15, 17 and 33
// leave a single line, and 32 divides evenly.
INSTANTIATE_TEST_SUITE_P(Sizes, RowEncoderBytes,
                         testing::Values(Size{1920, 1080}, Size{33, 17}, Size{35, 33},
                                         Size{64, 32}, Size{720, 486}, Size{17, 47}),
                         [](const testing::TestParamInfo<Size> &info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(RowEncoder, ARowThatCannotBeFilledFailsThePicture) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    std::unique_ptr<JpegRowEncoder> encoder =
        JpegRowEncoder::Create(codec, 64, 48, [](AVCodecContext *c) { Options(c, 64, 48); });
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> jpeg;
    // 48 lines make three rows of 16, and the refused one is the middle one, so a failure must
    // count even with good rows on both sides.
    EXPECT_FALSE(encoder->Encode([](int first, int, AVFrame *) { return first != 16; },
                                 FF_QP2LAMBDA * 3, Serially, jpeg));
}

}  // namespace
