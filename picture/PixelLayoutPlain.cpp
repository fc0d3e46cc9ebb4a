// The plain row-pair kernels: one 2x2 block at a time, running pointers, no
// coordinate arithmetic. Portable, and the reference for the vector kernels.
#include "picture/PixelLayoutKernels.h"

namespace pixel_layout {

void UnpackRowPairPlain(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop,
                        uint8_t *yBottom, uint8_t *u, uint8_t *v, size_t pairs) {
    for (size_t k = 0; k < pairs; ++k) {
        yTop[0] = top[1];
        yTop[1] = top[3];
        yBottom[0] = bottom[1];
        yBottom[1] = bottom[3];
        // Summed in unsigned int, so 255 + 255 does not wrap; the division truncates.
        *u = static_cast<uint8_t>((unsigned{top[0]} + bottom[0]) / 2);
        *v = static_cast<uint8_t>((unsigned{top[2]} + bottom[2]) / 2);
        top += 4;
        bottom += 4;
        yTop += 2;
        yBottom += 2;
        ++u;
        ++v;
    }
}

void PackRowPairPlain(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u,
                      const uint8_t *v, uint8_t *top, uint8_t *bottom, size_t pairs) {
    for (size_t k = 0; k < pairs; ++k) {
        top[0] = *u;
        top[1] = yTop[0];
        top[2] = *v;
        top[3] = yTop[1];
        bottom[0] = *u;
        bottom[1] = yBottom[0];
        bottom[2] = *v;
        bottom[3] = yBottom[1];
        yTop += 2;
        yBottom += 2;
        ++u;
        ++v;
        top += 4;
        bottom += 4;
    }
}

}  // namespace pixel_layout
