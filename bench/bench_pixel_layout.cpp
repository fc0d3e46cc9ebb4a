// The two picture-layout conversions against libswscale converting the same
// pictures (UYVY422 is '2vuy' byte for byte) and against memcpy of the '2vuy'
// picture. Bytes per second count the bytes read plus the bytes written per
// picture.
#include "picture/PixelLayout.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

// 64-byte aligned, as av_malloc would give swscale, and touched before timing.
Buffer MakeBuffer(size_t bytes) {
    const size_t rounded = (bytes + 63) / 64 * 64;
    Buffer buffer(static_cast<uint8_t *>(std::aligned_alloc(64, rounded)));
    for (size_t i = 0; i < rounded; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    return buffer;
}

struct Pictures {
    explicit Pictures(const benchmark::State &state)
        : width(static_cast<uint32_t>(state.range(0))),
          height(static_cast<uint32_t>(state.range(1))),
          packedBytes(size_t{2} * width * height),
          planarBytes(size_t{width} * height * 3 / 2),
          packed(MakeBuffer(packedBytes)),
          planar(MakeBuffer(planarBytes)) {}

    uint8_t *y() const { return planar.get(); }
    uint8_t *u() const { return planar.get() + size_t{width} * height; }
    uint8_t *v() const { return u() + size_t{width} * height / 4; }

    uint32_t width, height;
    size_t packedBytes, planarBytes;
    Buffer packed, planar;
};

void CountBytes(benchmark::State &state, size_t bytesPerPicture) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerPicture));
}

void BM_Convert2vuyToI420(benchmark::State &state) {
    Pictures p(state);
    const int32_t w = static_cast<int32_t>(p.width);
    for (auto _ : state) {
        Convert2vuyToI420(p.width, p.height, p.packed.get(), 2 * w, p.y(), w, p.u(), w / 2, p.v(),
                          w / 2);
        benchmark::ClobberMemory();
    }
    CountBytes(state, p.packedBytes + p.planarBytes);
}

void BM_ConvertI420To2vuy(benchmark::State &state) {
    Pictures p(state);
    const int32_t w = static_cast<int32_t>(p.width);
    for (auto _ : state) {
        ConvertI420To2vuy(p.width, p.height, p.y(), w, p.u(), w / 2, p.v(), w / 2,
                          p.packed.get(), 2 * w);
        benchmark::ClobberMemory();
    }
    CountBytes(state, p.packedBytes + p.planarBytes);
}

// One swscale context per run, made before timing. SWS_POINT keeps chroma as
// it is (no interpolation between rows); swscale's default is one thread.
void RunSws(benchmark::State &state, AVPixelFormat from, AVPixelFormat to) {
    Pictures p(state);
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    SwsContext *sws = sws_getContext(w, h, from, w, h, to, SWS_POINT, nullptr, nullptr, nullptr);
    if (sws == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    uint8_t *planes[4] = {p.y(), p.u(), p.v(), nullptr};
    int planeStrides[4] = {w, w / 2, w / 2, 0};
    uint8_t *packed[4] = {p.packed.get(), nullptr, nullptr, nullptr};
    int packedStrides[4] = {2 * w, 0, 0, 0};
    const bool toPlanar = to == AV_PIX_FMT_YUV420P;
    for (auto _ : state) {
        if (toPlanar)
            sws_scale(sws, packed, packedStrides, 0, h, planes, planeStrides);
        else
            sws_scale(sws, planes, planeStrides, 0, h, packed, packedStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    CountBytes(state, p.packedBytes + p.planarBytes);
}

void BM_SwsUyvyToI420(benchmark::State &state) {
    RunSws(state, AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV420P);
}

void BM_SwsI420ToUyvy(benchmark::State &state) {
    RunSws(state, AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422);
}

void BM_Memcpy(benchmark::State &state) {
    Pictures p(state);
    Buffer copy = MakeBuffer(p.packedBytes);
    for (auto _ : state) {
        std::memcpy(copy.get(), p.packed.get(), p.packedBytes);
        benchmark::ClobberMemory();
    }
    CountBytes(state, 2 * p.packedBytes);
}

void PictureSizes(benchmark::internal::Benchmark *b) {
    b->Args({1920, 1080})->Args({3840, 2160});
}

BENCHMARK(BM_Convert2vuyToI420)->Apply(PictureSizes);
BENCHMARK(BM_ConvertI420To2vuy)->Apply(PictureSizes);
BENCHMARK(BM_SwsUyvyToI420)->Apply(PictureSizes);
BENCHMARK(BM_SwsI420ToUyvy)->Apply(PictureSizes);
BENCHMARK(BM_Memcpy)->Apply(PictureSizes);

}  // namespace

BENCHMARK_MAIN();
