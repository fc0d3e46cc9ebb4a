#include "platform/qtml/codec_threads.h"
#include "platform/qtml/qtml_testing.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> g_threads{0};  // 0: not set

// Frame threads by picture size, chosen by timing the reading of H.264 at
// sizes from 160x120 to 3840x2160 on 2, 4 and 15 processors: a small
// picture decodes faster than the one before it is drawn, so that each
// thread adds only its hand-over of every picture; past eight, threads add
// memory (a picture or more each) and no speed. Never more than the
// processors.
struct SizeThreads {
    int64_t upToPixels;
    int threads;
};
constexpr SizeThreads kDecoderThreads[] = {
    {160 * 120, 1},
    {320 * 240, 4},
    {640 * 360, 6},
    {INT64_MAX, 8},
};
}  // namespace

namespace qtml {
int CodecThreads(int automatic) {
    const int set = g_threads.load();
    return set > 0 ? set : automatic;
}
int DecoderThreads(int64_t pixels) {
    int wanted = 1;
    for (const SizeThreads &size : kDecoderThreads) {
        wanted = size.threads;
        if (pixels <= size.upToPixels) break;
    }
    return CodecThreads(std::max(1, std::min(wanted, av_cpu_count())));
}

bool OwnThreadsAllowed() { return g_threads.load() != 1; }
}  // namespace qtml

extern "C" void QTMLTestSetCodecThreads(int count) { g_threads = count > 0 ? count : 0; }
