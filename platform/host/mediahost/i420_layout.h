// The host's raw picture layout (I420): Y of W x H, then U and V of
// (W / 2) x (H / 2), with no gaps between rows or planes.
#pragma once

#include <cstddef>

namespace mediahost {

struct I420Layout {
    size_t luma = 0;    // bytes of Y
    size_t chroma = 0;  // bytes of U, and of V
    int chroma_width = 0, chroma_height = 0;
    size_t total() const { return luma + 2 * chroma; }
};

inline I420Layout I420For(int width, int height) {
    I420Layout l;
    if (width <= 0 || height <= 0) return l;
    l.luma = static_cast<size_t>(width) * height;
    l.chroma = l.luma / 4;
    l.chroma_width = width / 2;
    l.chroma_height = height / 2;
    return l;
}

}  // namespace mediahost
