// Sorenson Video 3 encoding speed beside libavcodec's Sorenson Video (SVQ1)
// encoder: pictures per second (items/s) of 4 s of testsrc2 at 352x288 and
// 2 s at 1280x720, 25 pictures a second, a key picture a second, each at the
// quality the Standard Compression component gives them at "normal"
// (SVQ3's quantiser 21; SVQ1 at quantiser 1, its best, on 4:1:0 pictures).
// SVQ3 runs on one thread and on every processor (rows of macroblocks in
// parallel); SVQ1's encoder has no threads. The pictures are converted
// before timing, for both. Counters: bytes of the coded frames.
#include "platform/qtml/svq3/encoder.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Source {
    int width, height, pictures;
};

// Raw pictures of testsrc2 from the ffmpeg command, in the pixel format given.
const std::vector<uint8_t> &Pictures(const Source &s, const char *pixelFormat) {
    static std::map<std::string, std::vector<uint8_t>> made;
    const std::string key = std::to_string(s.width) + "x" + std::to_string(s.height) + pixelFormat;
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    const std::string command = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" +
                                std::to_string(s.width) + "x" + std::to_string(s.height) +
                                ":rate=25 -frames:v " + std::to_string(s.pictures) + " -pix_fmt " +
                                pixelFormat + " -f rawvideo -";
    std::vector<uint8_t> bytes;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        uint8_t buffer[1 << 16];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        pclose(pipe);
    }
    return made[key] = std::move(bytes);
}

const Source kSources[] = {{352, 288, 100}, {1280, 720, 50}};

// Arguments: source (0 CIF, 1 720p), threads (0: every processor).
void BM_Svq3Encode(benchmark::State &state) {
    const Source &s = kSources[state.range(0)];
    const std::vector<uint8_t> &pictures = Pictures(s, "yuvj420p");
    const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
    const size_t luma = size_t(s.width) * s.height, chroma = size_t(cw) * ch;
    const size_t pictureBytes = luma + 2 * chroma;
    if (pictures.size() < pictureBytes * size_t(s.pictures)) {
        state.SkipWithError("no source pictures from ffmpeg");
        return;
    }
    qtml::svq3::EncoderSettings settings;
    settings.width = s.width;
    settings.height = s.height;
    settings.keyInterval = 25;
    settings.threads = state.range(1) > 0 ? int(state.range(1)) : av_cpu_count();
    size_t bytes = 0;
    for (auto _ : state) {
        qtml::svq3::Encoder encoder(settings);
        bytes = 0;
        std::vector<uint8_t> frame;
        for (int i = 0; i < s.pictures; ++i) {
            const uint8_t *at = pictures.data() + size_t(i) * pictureBytes;
            const uint8_t *planes[3] = {at, at + luma, at + luma + chroma};
            const int strides[3] = {s.width, cw, cw};
            bool key = false;
            if (encoder.CompressPlanar(planes, strides, frame, key) != noErr) {
                state.SkipWithError("the encoder failed");
                return;
            }
            bytes += frame.size();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.pictures);
    state.counters["threads"] = settings.threads;
    state.counters["bytes"] = double(bytes);
}

// Arguments: source (0 CIF, 1 720p).
void BM_Svq1Encode(benchmark::State &state) {
    const Source &s = kSources[state.range(0)];
    const std::vector<uint8_t> &pictures = Pictures(s, "yuv410p");
    const int cw = (s.width + 3) / 4, ch = (s.height + 3) / 4;
    const size_t luma = size_t(s.width) * s.height, chroma = size_t(cw) * ch;
    const size_t pictureBytes = luma + 2 * chroma;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_SVQ1);
    if (!codec || pictures.size() < pictureBytes * size_t(s.pictures)) {
        state.SkipWithError("no SVQ1 encoder or no source pictures");
        return;
    }
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV410P;
    frame->width = s.width;
    frame->height = s.height;
    av_frame_get_buffer(frame, 0);
    AVPacket *packet = av_packet_alloc();
    size_t bytes = 0;
    for (auto _ : state) {
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ctx->width = s.width;
        ctx->height = s.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV410P;
        ctx->time_base = AVRational{1, 25};
        ctx->gop_size = 25;
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->qmin = 1;
        ctx->global_quality = FF_QP2LAMBDA * 1;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            state.SkipWithError("the SVQ1 encoder does not open");
            break;
        }
        bytes = 0;
        for (int i = 0; i < s.pictures; ++i) {
            av_frame_make_writable(frame);
            const uint8_t *at = pictures.data() + size_t(i) * pictureBytes;
            const uint8_t *planes[3] = {at, at + luma, at + luma + chroma};
            for (int p = 0; p < 3; ++p) {
                const int w = p ? cw : s.width, h = p ? ch : s.height;
                for (int y = 0; y < h; ++y)
                    std::memcpy(frame->data[p] + y * frame->linesize[p], planes[p] + size_t(y) * w,
                                size_t(w));
            }
            frame->pts = i;
            frame->quality = ctx->global_quality;
            if (avcodec_send_frame(ctx, frame) < 0) break;
            while (avcodec_receive_packet(ctx, packet) == 0) {
                bytes += size_t(packet->size);
                av_packet_unref(packet);
            }
        }
        avcodec_free_context(&ctx);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * s.pictures);
    state.counters["bytes"] = double(bytes);
}

}  // namespace

BENCHMARK(BM_Svq3Encode)
    ->ArgNames({"720p", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Svq1Encode)->ArgNames({"720p"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
