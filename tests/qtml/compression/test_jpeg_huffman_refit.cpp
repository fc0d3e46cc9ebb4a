// Fitting a JPEG picture's Huffman tables to its own symbols: the picture
// decodes to exactly the same pixels, comes out smaller than with the
// standard's example tables, and whatever is not a whole baseline picture is
// left alone without harm.
#include "platform/qtml/compression/jpeg/jpeg_huffman_codes.h"
#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using qtml::JpegHuffmanCodes;
using qtml::JpegHuffmanTable;

void Serially(int count, const std::function<void(int)> &job) {
    for (int i = 0; i < count; ++i) job(i);
}

void OneThreadEach(int count, const std::function<void(int)> &job) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(job, i);
    for (auto &t : threads) t.join();
}

// Width and height of plane `p` of a frame.
std::pair<int, int> PlaneSize(const AVFrame *f, int p) {
    if (p == 0 || f->format == AV_PIX_FMT_YUVJ444P) return {f->width, f->height};
    const int w = (f->width + 1) / 2;
    return {w, f->format == AV_PIX_FMT_YUVJ420P ? (f->height + 1) / 2 : f->height};
}

// A picture with edges, gradients and fine detail, so that every kind of
// symbol occurs.
void Paint(AVFrame *f, int seed) {
    for (int p = 0; p < 3; ++p) {
        const auto [w, h] = PlaneSize(f, p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = (x * 7 + y * 3 + seed * 11) % 256;
                const int stripe = ((x / 5 + y / 3) & 1) ? 60 : 0;
                const int noise = int((uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u + p)) >> 27);
                f->data[p][y * f->linesize[p] + x] = uint8_t(std::min(255, (v + stripe + noise) % 256));
            }
    }
}

// A picture as libavcodec's Motion JPEG encoder writes it.
// A flat picture instead when `flat`.
std::vector<uint8_t> EncodeJpeg(int width, int height, AVPixelFormat format, int threads, int seed,
                                bool flat = false) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    ctx->color_range = AVCOL_RANGE_JPEG;
    ctx->time_base = {1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_SLICE;
    std::vector<uint8_t> out;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVFrame *f = av_frame_alloc();
        f->format = format;
        f->width = width;
        f->height = height;
        av_frame_get_buffer(f, 0);
        if (flat) {
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < PlaneSize(f, p).second; ++y)
                    std::fill_n(f->data[p] + y * f->linesize[p], PlaneSize(f, p).first, uint8_t(90 + 20 * p));
        } else {
            Paint(f, seed);
        }
        f->quality = ctx->global_quality;
        AVPacket *pkt = av_packet_alloc();
        if (avcodec_send_frame(ctx, f) == 0 && avcodec_receive_packet(ctx, pkt) == 0)
            out.assign(pkt->data, pkt->data + pkt->size);
        av_packet_free(&pkt);
        av_frame_free(&f);
    }
    avcodec_free_context(&ctx);
    return out;
}

// The decoded planes, row by row without padding; empty when it does not decode.
std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t> &jpeg) {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->err_recognition = AV_EF_EXPLODE;
    std::vector<uint8_t> out;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket *pkt = av_packet_alloc();
        AVFrame *f = av_frame_alloc();
        av_new_packet(pkt, int(jpeg.size()));
        std::copy(jpeg.begin(), jpeg.end(), pkt->data);
        if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, f) == 0) {
            for (int p = 0; p < 3 && f->data[p]; ++p) {
                const auto [w, h] = PlaneSize(f, p);
                for (int y = 0; y < h; ++y)
                    out.insert(out.end(), f->data[p] + y * f->linesize[p], f->data[p] + y * f->linesize[p] + w);
            }
        }
        av_frame_free(&f);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return out;
}

size_t CountRestartMarkers(const std::vector<uint8_t> &jpeg) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) ++n;
    return n;
}

struct PictureCase {
    const char *name;
    int width, height;
    AVPixelFormat format;
    int threads;
    bool flat = false;  // one colour: more than two symbols a coded byte
};

void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

class RefitPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(RefitPicture, SamePixelsInFewerBytes) {
    const PictureCase &c = GetParam();
    const std::vector<uint8_t> original = EncodeJpeg(c.width, c.height, c.format, c.threads, 1, c.flat);
    ASSERT_FALSE(original.empty());
    const std::vector<uint8_t> pixels = DecodeJpeg(original);
    ASSERT_FALSE(pixels.empty());

    for (const auto &run : {qtml::RunJobs(Serially), qtml::RunJobs(OneThreadEach)}) {
        std::vector<uint8_t> refitted;
        ASSERT_TRUE(qtml::RefitJpegHuffmanTables(original.data(), original.size(), refitted, run));
        EXPECT_LT(refitted.size(), original.size());
        EXPECT_EQ(DecodeJpeg(refitted), pixels);
        // The slices stay apart as they were.
        EXPECT_EQ(CountRestartMarkers(refitted), CountRestartMarkers(original));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RefitPicture,
    testing::Values(PictureCase{"Yuv420_FourSlices", 64, 48, AV_PIX_FMT_YUVJ420P, 3},
                    PictureCase{"Yuv420_ManySlices", 320, 240, AV_PIX_FMT_YUVJ420P, 8},
                    PictureCase{"Yuv420_OddSize", 33, 17, AV_PIX_FMT_YUVJ420P, 2},
                    PictureCase{"Yuv422", 96, 64, AV_PIX_FMT_YUVJ422P, 4},
                    PictureCase{"Yuv444", 96, 64, AV_PIX_FMT_YUVJ444P, 4},
                    PictureCase{"OneBlockRow", 200, 8, AV_PIX_FMT_YUVJ420P, 4},
                    PictureCase{"FlatWide", 1600, 32, AV_PIX_FMT_YUVJ420P, 2, true}),
    [](const testing::TestParamInfo<PictureCase> &info) { return std::string(info.param.name); });

TEST(RefitPictureSizes, OneThreadedPicturesAlreadyFittedGainLittleAndStayExact) {
    // libavcodec fits the tables itself on one thread: whatever the refit
    // says, a picture it gives back must decode the same.
    const std::vector<uint8_t> original = EncodeJpeg(160, 120, AV_PIX_FMT_YUVJ420P, 1, 2);
    std::vector<uint8_t> refitted;
    if (qtml::RefitJpegHuffmanTables(original.data(), original.size(), refitted, Serially)) {
        EXPECT_LT(refitted.size(), original.size());
        EXPECT_EQ(DecodeJpeg(refitted), DecodeJpeg(original));
    }
}

TEST(RefitDamaged, CutOrAlteredPicturesAreLeftAloneOrStillDecode) {
    const std::vector<uint8_t> original = EncodeJpeg(64, 48, AV_PIX_FMT_YUVJ420P, 3, 3);
    ASSERT_GT(original.size(), 700u);
    std::vector<uint8_t> out;
    // Cut anywhere: no end of picture, no refit.
    for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(40), size_t(200), size_t(600), original.size() - 2,
                       original.size() - 1}) {
        std::vector<uint8_t> part(original.begin(), original.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(qtml::RefitJpegHuffmanTables(part.data(), part.size(), out, Serially)) << cut;
    }
    // Another coding process named in the frame header.
    std::vector<uint8_t> progressive = original;
    for (size_t i = 2; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0) {
            progressive[i + 1] = 0xC2;
            break;
        }
    EXPECT_FALSE(qtml::RefitJpegHuffmanTables(progressive.data(), progressive.size(), out, Serially));
    // Something after the end of the picture.
    std::vector<uint8_t> trailing = original;
    trailing.push_back(0);
    EXPECT_FALSE(qtml::RefitJpegHuffmanTables(trailing.data(), trailing.size(), out, Serially));
    // Bytes flipped in the coded data: refused, or what comes out is a
    // picture (the sanitizer run checks that nothing is read or written
    // out of bounds).
    const size_t scanAt = original.size() / 2;
    for (int k = 0; k < 64; ++k) {
        std::vector<uint8_t> flipped = original;
        flipped[scanAt + size_t(k) * 3 % (original.size() / 3)] ^= uint8_t(0x5A + k);
        if (qtml::RefitJpegHuffmanTables(flipped.data(), flipped.size(), out, Serially)) {
            EXPECT_EQ(out[0], 0xFF);
        }
    }
    EXPECT_FALSE(qtml::RefitJpegHuffmanTables(nullptr, 0, out, Serially));
}

// Fitted tables: complete enough for every counted symbol, no code longer
// than 16 bits, none all ones, and as short in total as Huffman's own
// lengths when those fit in 16 bits.
struct FrequencyCase {
    const char *name;
    std::vector<uint32_t> counts;  // of symbols 0, 1, 2, ...
    bool lengthsFitIn16;
};

void PrintTo(const FrequencyCase &c, std::ostream *os) { *os << c.name; }

uint64_t HuffmanBits(std::vector<uint64_t> w) {
    // Total bits of an unrestricted Huffman code (sum of merged weights).
    uint64_t total = 0;
    std::sort(w.begin(), w.end());
    while (w.size() > 1) {
        const uint64_t s = w[0] + w[1];
        total += s;
        w.erase(w.begin(), w.begin() + 2);
        w.insert(std::upper_bound(w.begin(), w.end(), s), s);
    }
    return total;
}

class FitTable : public testing::TestWithParam<FrequencyCase> {};

TEST_P(FitTable, CodesAreValidAndShort) {
    const FrequencyCase &c = GetParam();
    std::array<uint32_t, 256> frequency{};
    for (size_t s = 0; s < c.counts.size(); ++s) frequency[s] = c.counts[s];
    const JpegHuffmanTable table = qtml::FitJpegHuffmanTable(frequency);
    JpegHuffmanCodes codes;
    ASSERT_TRUE(qtml::MakeCanonicalCodes(table, codes));

    double kraft = 0;
    uint64_t bits = 0;
    for (int s = 0; s < 256; ++s) {
        if (frequency[size_t(s)]) {
            ASSERT_GT(codes.length[size_t(s)], 0) << "symbol " << s;
        }
        const int n = codes.length[size_t(s)];
        if (!n) continue;
        EXPECT_LE(n, 16);
        EXPECT_NE(codes.code[size_t(s)], (1u << n) - 1) << "all ones, symbol " << s;
        kraft += std::ldexp(1.0, -n);
        bits += uint64_t(frequency[size_t(s)]) * uint64_t(n);
    }
    EXPECT_LT(kraft, 1.0);
    // Decoding each code gives its symbol back.
    qtml::JpegHuffmanDecoder decoder;
    ASSERT_TRUE(decoder.Build(table));
    for (int s = 0; s < 256; ++s) {
        const int n = codes.length[size_t(s)];
        if (!n) continue;
        uint8_t symbol = 0;
        int length = 0;
        ASSERT_TRUE(decoder.Decode(uint32_t(codes.code[size_t(s)]) << (32 - n), symbol, length));
        EXPECT_EQ(symbol, s);
        EXPECT_EQ(length, n);
    }
    if (c.lengthsFitIn16) {
        // With the all-ones code set aside (a symbol of count 1 more), the
        // fitted lengths cost no more than Huffman's.
        std::vector<uint64_t> weights;
        for (uint32_t f : c.counts)
            if (f) weights.push_back(f);
        weights.push_back(1);
        EXPECT_LE(bits, HuffmanBits(weights));
    }
}

std::vector<uint32_t> Uniform(size_t n) { return std::vector<uint32_t>(n, 5); }
std::vector<uint32_t> Fibonacci(size_t n) {
    std::vector<uint32_t> v{1, 1};
    while (v.size() < n) v.push_back(v[v.size() - 1] + v[v.size() - 2]);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, FitTable,
    testing::Values(FrequencyCase{"OneSymbol", {0, 0, 9}, true},
                    FrequencyCase{"TwoSymbols", {3, 1000}, true},
                    FrequencyCase{"AllSymbolsEqually", Uniform(256), true},
                    FrequencyCase{"Skewed", {500, 300, 100, 50, 20, 10, 5, 2, 1, 1}, true},
                    // Huffman would give codes of up to 29 bits here.
                    FrequencyCase{"FibonacciNeedsTheLimit", Fibonacci(30), false}),
    [](const testing::TestParamInfo<FrequencyCase> &info) { return std::string(info.param.name); });

TEST(FitTableEmpty, NoSymbolsGiveAOneCodeTable) {
    const JpegHuffmanTable table = qtml::FitJpegHuffmanTable({});
    JpegHuffmanCodes codes;
    ASSERT_TRUE(qtml::MakeCanonicalCodes(table, codes));
    EXPECT_EQ(table.symbols.size(), 1u);
}

}  // namespace
