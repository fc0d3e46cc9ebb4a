// Inside the picture-layout conversions: the row-pair kernels (one plain, one
// per instruction set) and the picture walk that drives any of them. The
// public functions in PixelLayout.h pick the fastest kernels once; the tests
// run every kernel this CPU can execute against the plain one.
#pragma once

#include "picture/KernelSets.h"

#include <cstddef>
#include <cstdint>

namespace pixel_layout {

// Converts `pairs` pixel pairs of one row pair: `top` and `bottom` are the two
// '2vuy' rows, `yTop` and `yBottom` the two luma rows, `u` and `v` the one
// chroma row of each plane that the pair shares. `top` and `bottom` (and
// `yTop` and `yBottom`) may be the same row: a lone last row.
using UnpackRowPair = void (*)(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                               uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs);

// The reverse: writes `pairs` pixel pairs into both '2vuy' rows. `top` and
// `bottom` (and `yTop` and `yBottom`) may be the same row.
using PackRowPair = void (*)(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                             const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs);

struct RowKernels {
    const char *name;
    UnpackRowPair unpack;
    PackRowPair pack;
};

// The kernels of `set`, or false when this build or this CPU lacks them.
bool FindRowKernels(KernelSet set, RowKernels *out);

// The fastest kernels the CPU runs, chosen on the first call.
const RowKernels &BestRowKernels();

// The plain kernels: the algorithm as written, byte by byte. They are the
// reference for the others, which also use them for a row's last few pairs.
void UnpackRowPairPlain(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                        uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs);
void PackRowPairPlain(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                      const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs);

#if defined(__SSE2__)
void UnpackRowPairSse2(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                       uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs);
void PackRowPairSse2(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                     const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs);
#endif

#if defined(__x86_64__) || defined(__i386__)
#define PIXEL_LAYOUT_HAS_AVX2 1
// Only to be called where the CPU supports AVX2.
void UnpackRowPairAvx2(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                       uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs);
void PackRowPairAvx2(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                     const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs);
#endif

// The whole-picture conversions of PixelLayout.h over the given kernel.
void Convert2vuyToI420With(UnpackRowPair rowPair, uint32_t width, uint32_t height,
                           const uint8_t *src, int32_t srcRowBytes, uint8_t *dstY,
                           int32_t strideY, uint8_t *dstU, int32_t strideU, uint8_t *dstV,
                           int32_t strideV);
void ConvertI420To2vuyWith(PackRowPair rowPair, uint32_t width, uint32_t height,
                           const uint8_t *srcY, int32_t strideY, const uint8_t *srcU,
                           int32_t strideU, const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                           int32_t dstRowBytes);

}  // namespace pixel_layout
