/*
 * Keeps a running total of held bytes and its peak in two atomics, tied to the lifetime of
 * libavutil buffers. Each buffer made here adds its size once its creation has succeeded, and its
 * free callback takes the same amount off when the last reference goes. A buffer from
 * AllocateHeldBuffer that is also passed to HoldBufferBytes counts in both.
 */
#include "platform/qtml/samples/held_sample_bytes.h"
#include "platform/qtml/qtml_testing.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
}

#include <atomic>

namespace {

std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};

void FreeCounted(void *opaque, uint8_t *data) {
    qtml::ReleaseHeldSampleBytes(int64_t(reinterpret_cast<intptr_t>(opaque)));
    av_free(data);
}

struct HeldReference {
    AVBufferRef *inner;
    int64_t size;
};

// The data pointer is ignored because the bytes belong to `inner`; dropping the extra reference
// lets them go.
void FreeHeldReference(void *opaque, uint8_t *) {
    auto *held = static_cast<HeldReference *>(opaque);
    qtml::ReleaseHeldSampleBytes(held->size);
    av_buffer_unref(&held->inner);
    delete held;
}

}  // namespace

namespace qtml {

void AddHeldSampleBytes(int64_t bytes) {
    const int64_t now = g_held.fetch_add(bytes) + bytes;
    int64_t peak = g_peak.load();
    // A failed exchange reloads `peak`, so the loop ends as soon as this or another thread has
    // stored a peak at least as high as `now`.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void ReleaseHeldSampleBytes(int64_t bytes) { g_held.fetch_sub(bytes); }

int64_t HeldSampleBytes() { return g_held.load(); }
int64_t PeakHeldSampleBytes() { return g_peak.load(); }
// Starts from the current total, not from zero, since buffers still alive go on counting.
void ResetPeakHeldSampleBytes() { g_peak.store(g_held.load()); }

AVBufferRef *AllocateHeldBuffer(size_t size) {
    auto *data = static_cast<uint8_t *>(av_malloc(size));
    if (!data) return nullptr;
    // The size travels in the opaque pointer itself, so FreeCounted knows what to subtract without
    // a separate record.
    AVBufferRef *buf = av_buffer_create(data, size, FreeCounted,
                                        reinterpret_cast<void *>(intptr_t(size)), 0);
    if (!buf) {
        av_free(data);
        return nullptr;
    }
    AddHeldSampleBytes(int64_t(size));
    return buf;
}

AVBufferRef *HoldBufferBytes(AVBufferRef *inner, uint8_t *data, size_t size) {
    AVBufferRef *extra = av_buffer_ref(inner);
    if (!extra) return nullptr;
    auto *held = new HeldReference{extra, int64_t(size)};
    // Read-only, so that av_buffer_make_writable copies the bytes instead of letting a holder
    // change those it shares with `inner`.
    AVBufferRef *buf = av_buffer_create(data, size, FreeHeldReference, held, AV_BUFFER_FLAG_READONLY);
    if (!buf) {
        av_buffer_unref(&held->inner);
        delete held;
        return nullptr;
    }
    AddHeldSampleBytes(held->size);
    return buf;
}

}  // namespace qtml

extern "C" {

int64_t QTMLTestHeldSampleBytes(void) { return qtml::HeldSampleBytes(); }
int64_t QTMLTestPeakHeldSampleBytes(void) { return qtml::PeakHeldSampleBytes(); }
void QTMLTestResetPeakHeldSampleBytes(void) { qtml::ResetPeakHeldSampleBytes(); }

}  // extern "C"
