// The public conversions: the picture walk over the fastest row-pair kernels
// that this CPU runs, chosen once per process.
#include "picture/PixelLayout.h"
#include "picture/PixelLayoutKernels.h"

namespace pixel_layout {
namespace {

// Tries the sets in order of preference, so the first one that FindRowKernels accepts wins.
RowKernels ChooseBestRowKernels() {
    RowKernels kernels{};
    if (FindRowKernels(KernelSet::Avx2, &kernels)) return kernels;
    if (FindRowKernels(KernelSet::Sse2, &kernels)) return kernels;
    // The result needs no check: the plain case succeeds in every build, so the table returned
    // here has both kernels set.
    FindRowKernels(KernelSet::Plain, &kernels);
    return kernels;
}

}  // namespace

// On false, *out is left untouched, so a caller can pass the same table to its next try.
bool FindRowKernels(KernelSet set, RowKernels *out) {
    switch (set) {
    case KernelSet::Plain:
        *out = {"plain", UnpackRowPairPlain, PackRowPairPlain};
        return true;
    case KernelSet::Sse2:
#if defined(__SSE2__)
        *out = {"sse2", UnpackRowPairSse2, PackRowPairSse2};
        return true;
#else
        return false;
#endif
    case KernelSet::Avx2:
#if defined(PIXEL_LAYOUT_HAS_AVX2)
        // Unlike SSE2, which the build flags settle, the AVX2 kernels are built for any x86
        // target, so the processor must be asked; running them without support would be an illegal
        // instruction.
        if (!CanRun(KernelSet::Avx2)) return false;
        *out = {"avx2", UnpackRowPairAvx2, PackRowPairAvx2};
        return true;
#else
        return false;
#endif
    }
    return false;
}

const RowKernels &BestRowKernels() {
    // A function-local static is initialised once, even when threads race to the first call; later
    // calls return the same table.
    static const RowKernels best = ChooseBestRowKernels();
    return best;
}

}  // namespace pixel_layout

void Convert2vuyToI420(uint32_t width, uint32_t height, const uint8_t *src,
                       int32_t srcRowBytes, uint8_t *dstY, int32_t strideY,
                       uint8_t *dstU, int32_t strideU, uint8_t *dstV, int32_t strideV) {
    // The kernel sees whole pixel pairs only: for width 5 the walk hands it 2 pairs per row and
    // converts the fifth pixel itself.
    pixel_layout::Convert2vuyToI420With(pixel_layout::BestRowKernels().unpack, width, height,
                                        src, srcRowBytes, dstY, strideY, dstU, strideU, dstV,
                                        strideV);
}

void ConvertI420To2vuy(uint32_t width, uint32_t height, const uint8_t *srcY,
                       int32_t strideY, const uint8_t *srcU, int32_t strideU,
                       const uint8_t *srcV, int32_t strideV, uint8_t *dst,
                       int32_t dstRowBytes) {
    pixel_layout::ConvertI420To2vuyWith(pixel_layout::BestRowKernels().pack, width, height,
                                        srcY, strideY, srcU, strideU, srcV, strideV, dst,
                                        dstRowBytes);
}
