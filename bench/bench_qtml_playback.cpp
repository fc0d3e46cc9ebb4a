// Playing a movie through the QuickTime services against libavcodec decoding
// the same movie alone, in one run: every frame drawn into a 1080p '2vuy'
// world with MoviesTask, versus every frame decoded with the same threads.
// Also the direct 4:2:0 to '2vuy' copy against libswscale's point-sampled
// conversion of the same picture.
//
// The movie is $QTML_BENCH_MOVIE, or a 10-second 1080p H.264 movie made once
// in the temporary folder ($TMPDIR, else /tmp).
#include "platform/qtml/playback/picture_writer.h"
#include "quicktime/QuickTime.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The host's library, linked into every benchmark, has an older-generation
// avcodec_find_decoder of its own: look the decoder up without it.
const AVCodec *DecoderFor(AVCodecID id) {
    void *it = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&it))
        if (codec->id == id && av_codec_is_decoder(codec)) return codec;
    return nullptr;
}

std::string BenchMovie() {
    if (const char *path = std::getenv("QTML_BENCH_MOVIE")) return path;
    const char *tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/qtml_bench_h264_1080p_10s.mov";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                                 "-t 10 -c:v libx264 -preset medium -pix_fmt yuv420p " + path;
        if (std::system(make.c_str()) != 0) return "";
    }
    return path;
}

void BM_PlayEveryFrame(benchmark::State &state) {
    const std::string path = BenchMovie();
    InitializeQTML(0);
    EnterMovies();
    int64_t frames = 0;
    for (auto _ : state) {
        FSSpec fsSpec;
        int16_t ref = -1;
        Movie movie = nullptr;
        if (NativePathNameToFSSpec(path.c_str(), &fsSpec, 0) != noErr || OpenMovieFile(&fsSpec, &ref, fsRdPerm) != noErr ||
            NewMovieFromFile(&movie, ref, nullptr, nullptr, newMovieActive, nullptr) != noErr) {
            state.SkipWithError("cannot open the movie");
            break;
        }
        Rect box;
        GetMovieBox(movie, &box);
        std::vector<uint8_t> pixels(size_t(box.right) * box.bottom * 2);
        GWorldPtr world = nullptr;
        QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &box, nullptr, nullptr, 0, pixels.data(), box.right * 2);
        SetMovieGWorld(movie, world, GetGWorldDevice(world));
        const OSType video[] = {VideoMediaType};
        TimeValue t = 0, duration = 0;
        int16_t flags = nextTimeMediaSample | nextTimeEdgeOK;
        for (;;) {
            GetMovieNextInterestingTime(movie, flags, 1, video, t, 0, &t, &duration);
            if (t < 0 || duration == 0) break;
            SetMovieTimeValue(movie, t);
            MoviesTask(movie, 0);
            if (GetMoviesError() != noErr) {
                state.SkipWithError("a frame was not drawn");
                break;
            }
            benchmark::DoNotOptimize(pixels.data());
            ++frames;
            flags = nextTimeMediaSample;
        }
        DisposeMovie(movie);
        DisposeGWorld(world);
        CloseMovieFile(ref);
    }
    state.counters["frames"] = double(frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    ExitMovies();
    TerminateQTML();
}

void BM_DecodeEveryFrameAlone(benchmark::State &state) {
    const std::string path = BenchMovie();
    int64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext *fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0) {
            state.SkipWithError("cannot open the movie");
            break;
        }
        const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec *codec = DecoderFor(fmt->streams[index]->codecpar->codec_id);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
        ctx->thread_count = 0;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool more = true;
        while (more) {
            more = av_read_frame(fmt, pkt) >= 0;
            if (more && pkt->stream_index != index) {
                av_packet_unref(pkt);
                continue;
            }
            avcodec_send_packet(ctx, more ? pkt : nullptr);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frame) >= 0) {
                ++frames;
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    state.counters["frames"] = double(frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

constexpr int kWidth = 1920, kHeight = 1080;

struct Picture {
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight, 100);
    std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4, 110);
    std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4, 120);
    std::vector<uint8_t> out = std::vector<uint8_t>(kWidth * kHeight * 2);
};

void BM_DirectCopyTo2vuy(benchmark::State &state) {
    Picture p;
    for (auto _ : state) {
        qtml::CopyI420To2vuy(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2, p.out.data(),
                             kWidth * 2, kWidth, kHeight);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 7 / 2);
}

void BM_SwscalePointTo2vuy(benchmark::State &state) {
    Picture p;
    SwsContext *sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_UYVY422,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t *src[4] = {p.y.data(), p.u.data(), p.v.data(), nullptr};
    const int srcStride[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    uint8_t *dst[4] = {p.out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {kWidth * 2, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(p.out.data());
    }
    sws_freeContext(sws);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 7 / 2);
}

}  // namespace

BENCHMARK(BM_PlayEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecodeEveryFrameAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectCopyTo2vuy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwscalePointTo2vuy)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
