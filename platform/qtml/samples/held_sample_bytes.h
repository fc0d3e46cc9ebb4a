// A count of the media sample bytes the stand-in holds in memory at once
// (read-ahead caches and packets handed to decoders), so that tests can
// check that reading a long file keeps only a bounded amount of it.
#pragma once

#include <cstddef>
#include <cstdint>

struct AVBufferRef;

namespace qtml {

void AddHeldSampleBytes(int64_t bytes);
void ReleaseHeldSampleBytes(int64_t bytes);

int64_t HeldSampleBytes();
int64_t PeakHeldSampleBytes();
void ResetPeakHeldSampleBytes();

// A new buffer of `size` bytes that counts as held for as long as it lives.
AVBufferRef *AllocateHeldBuffer(size_t size);

// A reference to the bytes of `inner` (`size` of them) that counts them as
// held for as long as it lives, and keeps `inner` alive until then.
AVBufferRef *HoldBufferBytes(AVBufferRef *inner, uint8_t *data, size_t size);

}  // namespace qtml
