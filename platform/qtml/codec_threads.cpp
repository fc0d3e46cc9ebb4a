#include "platform/qtml/codec_threads.h"
#include "platform/qtml/qtml_testing.h"

#include <atomic>

namespace {
std::atomic<int> g_threads{0};  // 0: not set
}  // namespace

namespace qtml {
int CodecThreads(int automatic) {
    const int set = g_threads.load();
    return set > 0 ? set : automatic;
}
bool OwnThreadsAllowed() { return g_threads.load() != 1; }
}  // namespace qtml

extern "C" void QTMLTestSetCodecThreads(int count) { g_threads = count > 0 ? count : 0; }
