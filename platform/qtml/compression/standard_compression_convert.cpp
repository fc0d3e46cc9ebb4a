#include "platform/qtml/compression/standard_compression_convert.h"

#include "platform/qtml/compression/standard_compression_convert_avx2.h"
#include "picture/KernelSets.h"
#include "platform/qtml/compression/standard_compression_range.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>

namespace qtml {
namespace {

struct Unchanged {
    uint8_t operator()(uint8_t v) const { return v; }
};

struct LumaToFull {
    uint8_t operator()(uint8_t v) const { return FullRangeLuma(v); }
};

struct ChromaToFull {
    uint8_t operator()(uint8_t v) const { return FullRangeChroma(v); }
};

uint8_t Average(uint8_t a, uint8_t b) { return uint8_t((a + b + 1) >> 1); }

// Luma sits in the odd bytes of a row: Cb Y0 Cr Y1. From pixel `from` on.
template <typename Map>
void LumaRow(const uint8_t *in, int from, int width, uint8_t *out, Map map) {
    for (int x = from; x < width; ++x) out[x] = map(in[2 * x + 1]);
}

template <typename Map>
void ChromaRow(const uint8_t *top, const uint8_t *bottom, int from, int width, bool wholePair,
               uint8_t *cb, uint8_t *cr, Map map) {
    const int pairs = width / 2;
    for (int i = from / 2; i < pairs; ++i) {
        cb[i] = map(Average(top[4 * i], bottom[4 * i]));
        cr[i] = map(Average(top[4 * i + 2], bottom[4 * i + 2]));
    }
    if (width & 1) {
        // The last pixel has a Cb of its own, and its Cr where the rows hold
        // its whole pair; else the Cr is its neighbour's, or neutral for a
        // picture one pixel wide.
        const int i = pairs;
        cb[i] = map(Average(top[4 * i], bottom[4 * i]));
        if (wholePair)
            cr[i] = map(Average(top[4 * i + 2], bottom[4 * i + 2]));
        else
            cr[i] = map(i > 0 ? Average(top[4 * i - 2], bottom[4 * i - 2]) : uint8_t(128));
    }
}

const bool kHaveAvx2 = pixel_layout::CanRun(pixel_layout::KernelSet::Avx2);
constexpr int kAvx2Pixels = 32;

template <typename LumaMap, typename ChromaMap>
void ConvertRows(const uint8_t *pixels, int rowBytes, int firstRow, int endRow, bool fullRange,
                 AVFrame *picture, LumaMap luma, ChromaMap chroma) {
    const int width = picture->width;
    const bool wholePair = rowBytes >= 4 * (width / 2 + 1);
    // Whole runs of 32 pixels by the vector step, the rest one by one.
    const int fast = kHaveAvx2 ? width / kAvx2Pixels * kAvx2Pixels : 0;
    for (int y = firstRow; y < endRow; y += 2) {
        const uint8_t *top = pixels + ptrdiff_t(y) * rowBytes;
        const bool pair = y + 1 < endRow;
        const uint8_t *bottom = pair ? top + rowBytes : top;
        uint8_t *lumaOut = picture->data[0] + ptrdiff_t(y) * picture->linesize[0];
        uint8_t *lumaBelow = pair ? lumaOut + picture->linesize[0] : nullptr;
        uint8_t *cb = picture->data[1] + ptrdiff_t(y / 2) * picture->linesize[1];
        uint8_t *cr = picture->data[2] + ptrdiff_t(y / 2) * picture->linesize[2];
        if (fast > 0) Convert2vuyPairsAvx2(top, bottom, fast, fullRange, lumaOut, lumaBelow, cb, cr);
        LumaRow(top, fast, width, lumaOut, luma);
        if (pair) LumaRow(bottom, fast, width, lumaBelow, luma);
        ChromaRow(top, bottom, fast, width, wholePair, cb, cr, chroma);
    }
}

}  // namespace

void Convert2vuyRows(const uint8_t *pixels, int rowBytes, int firstRow, int endRow,
                     bool fullRange, AVFrame *picture) {
    if (fullRange)
        ConvertRows(pixels, rowBytes, firstRow, endRow, true, picture, LumaToFull{}, ChromaToFull{});
    else
        ConvertRows(pixels, rowBytes, firstRow, endRow, false, picture, Unchanged{}, Unchanged{});
}

}  // namespace qtml
