// Where the planes of a planar I420 picture lie in the host's packets, for
// the reader, the writer, the pass-through codec and the bridge alike.
//
// Y holds height rows of width bytes; U and V each (height / 2) rows of
// (width / 2) bytes, rows packed. Each chroma plane starts a slot of
// (width x height) / 4 bytes: U right after Y, V right after U's slot.
//
// Odd sizes: the last column or row has no chroma sample of its own (see
// PixelLayout.h), so the slots are then a few bytes larger than their planes
// and the gap after each is left alone. The whole picture is always
// (width x height x 3) / 2 bytes.
#pragma once

#include <cstdint>

struct I420Picture {
    int64_t luma = 0;        // bytes of Y
    int64_t chromaSlot = 0;  // bytes from the start of U to V, and V's slot
    int32_t chromaWidth = 0, chromaHeight = 0;  // samples; also the chroma row stride

    int64_t uOffset() const { return luma; }
    int64_t vOffset() const { return luma + chromaSlot; }
    int64_t total() const { return luma * 3 / 2; }  // never less than vOffset() + chromaSlot
};

// The layout for a picture of that size; all zero for a size below 1.
inline I420Picture I420PictureOf(int64_t width, int64_t height) {
    I420Picture p;
    if (width <= 0 || height <= 0) return p;
    p.luma = width * height;
    p.chromaSlot = p.luma / 4;
    p.chromaWidth = int32_t(width / 2);
    p.chromaHeight = int32_t(height / 2);
    return p;
}
