#include "platform/host/mediahost/inputs/streaming_copy.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mediahost {

void StreamingCopy(uint8_t *dst, const uint8_t *src, size_t bytes) {
    if (bytes == 0) return;  // either pointer may then be null, which memcpy may not take
#ifdef __SSE2__
    // Streaming stores want 16-byte aligned destinations: the bytes up to
    // the first such address, and the tail of a last short block, are copied
    // the ordinary way.
    const size_t head = (16 - reinterpret_cast<uintptr_t>(dst) % 16) % 16;
    if (bytes < head + 64) {
        memcpy(dst, src, bytes);
        return;
    }
    memcpy(dst, src, head);
    size_t done = head;
    for (; done + 64 <= bytes; done += 64) {
        const auto *s = reinterpret_cast<const __m128i *>(src + done);
        auto *d = reinterpret_cast<__m128i *>(dst + done);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
        const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
        _mm_stream_si128(d, a);
        _mm_stream_si128(d + 1, b);
        _mm_stream_si128(d + 2, c);
        _mm_stream_si128(d + 3, e);
    }
    // Streamed bytes are seen by every thread (and by write()) only after
    // this fence.
    _mm_sfence();
    memcpy(dst + done, src + done, bytes - done);
#else
    memcpy(dst, src, bytes);
#endif
}

}  // namespace mediahost
