// Compressing 1080p pictures through the Standard Compression component
// (a '2vuy' graphics world, SCCompressSequenceFrame) against libavcodec
// encoding the same pictures as planar 4:2:0 with the same settings, the way
// the ffmpeg command does (-q:v 3, slice threads). The difference is the
// component's own cost: the '2vuy' conversion and the frame's handle.
#include "platform/qtml/compression/jpeg/jpeg_huffman_refit.h"
#include "quicktime/QuickTime.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A moving picture with detail and smooth areas, as '2vuy' and as I420.
void FillPicture(int frame, uint8_t *uyvy, AVFrame *i420) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            const int luma0 = 16 + ((x + frame * 4) ^ y) % 200 / 2 + (x * y + frame) % 23;
            const int luma1 = 16 + ((x + 1 + frame * 4) ^ y) % 200 / 2 + ((x + 1) * y) % 23;
            const uint8_t cb = uint8_t(64 + (x / 8 + frame) % 128);
            const uint8_t cr = uint8_t(64 + ((y & ~1) / 8) % 128);
            uint8_t *p = uyvy + size_t(y) * kWidth * 2 + size_t(x) * 2;
            p[0] = cb;
            p[1] = uint8_t(luma0);
            p[2] = cr;
            p[3] = uint8_t(luma1);
            if (i420) {
                i420->data[0][y * i420->linesize[0] + x] = uint8_t(luma0);
                i420->data[0][y * i420->linesize[0] + x + 1] = uint8_t(luma1);
                i420->data[1][(y / 2) * i420->linesize[1] + x / 2] = cb;
                i420->data[2][(y / 2) * i420->linesize[2] + x / 2] = cr;
            }
        }
    }
}

void CompressThroughComponent(benchmark::State &state, OSType type) {
    InitializeQTML(0);
    EnterMovies();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 2);
    GWorldPtr world = nullptr;
    const Rect bounds = {0, 0, kHeight, kWidth};
    QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, pixels.data(),
                       kWidth * 2);
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    ComponentInstance ci = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    SCDefaultPixMapSettings(ci, pm, 1);
    SCTemporalSettings temporal = {};
    temporal.frameRate = 25 << 16;
    SCSetInfo(ci, scTemporalSettingsType, &temporal);
    SCSpatialSettings spatial = {};
    SCGetInfo(ci, scSpatialSettingsType, &spatial);
    spatial.codecType = type;
    SCSetInfo(ci, scSpatialSettingsType, &spatial);
    ImageDescriptionHandle desc = nullptr;
    if (SCCompressSequenceBegin(ci, pm, nullptr, &desc) != noErr) {
        state.SkipWithError("SCCompressSequenceBegin failed");
        return;
    }
    int frame = 0;
    int64_t bytes = 0;
    std::vector<std::vector<uint8_t>> pictures(4, std::vector<uint8_t>(pixels.size()));
    for (auto &p : pictures) FillPicture(frame++, p.data(), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(pictures[frame % 4].begin(), pictures[frame % 4].end(), pixels.begin());
        ++frame;
        state.ResumeTiming();
        Handle data = nullptr;
        int32_t size = 0;
        int16_t notSync = 0;
        SCCompressSequenceFrame(ci, pm, &bounds, &data, &size, &notSync);
        bytes += size;
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
    SCCompressSequenceEnd(ci);
    CloseComponent(ci);
    DisposeGWorld(world);
    ExitMovies();
    TerminateQTML();
}

// The host library linked beside exports the old generation's
// avcodec_find_encoder; the system encoders are found by walking the list.
const AVCodec *SystemEncoder(AVCodecID id) {
    void *opaque = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&opaque))
        if (codec->id == id && av_codec_is_encoder(codec)) return codec;
    return nullptr;
}

// What `ffmpeg -c:v CODEC -q:v 3` does per frame, slice threads as above.
void EncodeWithLibavcodec(benchmark::State &state, AVCodecID id, AVPixelFormat format,
                          bool frameThreads) {
    const AVCodec *codec = SystemEncoder(id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = format;
    ctx->color_range = id == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = 25;
    ctx->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    ctx->thread_count = av_cpu_count();
    ctx->thread_type = frameThreads ? FF_THREAD_FRAME : FF_THREAD_SLICE;
    avcodec_open2(ctx, codec, nullptr);
    std::vector<AVFrame *> frames;
    std::vector<uint8_t> scratch(size_t(kWidth) * kHeight * 2);
    for (int i = 0; i < 4; ++i) {
        AVFrame *f = av_frame_alloc();
        f->format = format;
        f->width = kWidth;
        f->height = kHeight;
        av_frame_get_buffer(f, 0);
        FillPicture(i, scratch.data(), f);
        frames.push_back(f);
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *input = av_frame_alloc();
    int frame = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        av_frame_ref(input, frames[frame % 4]);
        input->pts = frame++;
        input->quality = ctx->global_quality;
        avcodec_send_frame(ctx, input);
        av_frame_unref(input);
        while (avcodec_receive_packet(ctx, packet) == 0) {
            bytes += packet->size;
            av_packet_unref(packet);
        }
    }
    state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
    av_packet_free(&packet);
    av_frame_free(&input);
    for (AVFrame *f : frames) av_frame_free(&f);
    avcodec_free_context(&ctx);
}

void BM_Component_mp4v(benchmark::State &s) { CompressThroughComponent(s, kMPEG4VisualCodecType); }
void BM_Component_jpeg(benchmark::State &s) { CompressThroughComponent(s, kJPEGCodecType); }
void BM_Libavcodec_mpeg4(benchmark::State &s) {
    EncodeWithLibavcodec(s, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, false);
}
void BM_Libavcodec_mjpeg(benchmark::State &s) {
    EncodeWithLibavcodec(s, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, false);
}
// Fitting the Huffman tables of one slice-threaded 1080p JPEG picture, on
// one thread: the CPU time the component adds to each Photo JPEG frame.
void BM_RefitJpegTables_one_thread(benchmark::State &state) {
    const AVCodec *codec = SystemEncoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->color_range = AVCOL_RANGE_JPEG;
    ctx->time_base = AVRational{1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    ctx->thread_count = av_cpu_count();
    ctx->thread_type = FF_THREAD_SLICE;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame *f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = kWidth;
    f->height = kHeight;
    av_frame_get_buffer(f, 0);
    std::vector<uint8_t> scratch(size_t(kWidth) * kHeight * 2);
    FillPicture(1, scratch.data(), f);
    f->quality = ctx->global_quality;
    AVPacket *packet = av_packet_alloc();
    avcodec_send_frame(ctx, f);
    avcodec_receive_packet(ctx, packet);
    std::vector<uint8_t> out;
    const qtml::RunJobs serially = [](int count, const std::function<void(int)> &job) {
        for (int i = 0; i < count; ++i) job(i);
    };
    for (auto _ : state) benchmark::DoNotOptimize(qtml::RefitJpegHuffmanTables(packet->data, size_t(packet->size), out, serially));
    state.counters["bytes_before"] = double(packet->size);
    state.counters["bytes_after"] = double(out.size());
    av_packet_free(&packet);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
}

// The ffmpeg command's default for mjpeg: frame threads (output delayed).
void BM_Libavcodec_mjpeg_frame_threads(benchmark::State &s) {
    EncodeWithLibavcodec(s, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, true);
}

BENCHMARK(BM_Component_mp4v)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libavcodec_mpeg4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Component_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libavcodec_mjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libavcodec_mjpeg_frame_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefitJpegTables_one_thread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
