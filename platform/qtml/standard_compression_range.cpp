#include "platform/qtml/standard_compression_range.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <array>
#include <cstddef>
#include <cstdint>

namespace qtml {
namespace {

using Table = std::array<uint8_t, 256>;

// value' = (value - offset) * 255 / span + centre, rounded to nearest and
// clamped: the values the scaler's own range conversion gives.
Table MakeTable(int offset, int span, int centre) {
    Table table{};
    for (int v = 0; v < 256; ++v) {
        const int twice = (v - offset) * 255 * 2;
        const int scaled = (twice + (twice >= 0 ? span : -span)) / (2 * span);
        const int out = scaled + centre;
        table[size_t(v)] = uint8_t(out < 0 ? 0 : out > 255 ? 255 : out);
    }
    return table;
}

void MapPlane(uint8_t *plane, int linesize, int width, int height, const Table &table) {
    for (int y = 0; y < height; ++y) {
        uint8_t *row = plane + ptrdiff_t(y) * linesize;
        for (int x = 0; x < width; ++x) row[x] = table[row[x]];
    }
}

}  // namespace

void ExpandToFullRange(AVFrame *picture) {
    static const Table luma = MakeTable(16, 219, 0);
    static const Table chroma = MakeTable(128, 224, 128);
    const int chromaWidth = (picture->width + 1) / 2, chromaHeight = (picture->height + 1) / 2;
    MapPlane(picture->data[0], picture->linesize[0], picture->width, picture->height, luma);
    MapPlane(picture->data[1], picture->linesize[1], chromaWidth, chromaHeight, chroma);
    MapPlane(picture->data[2], picture->linesize[2], chromaWidth, chromaHeight, chroma);
}

}  // namespace qtml
