// Where the planes of a planar I420 picture lie in the host's packets: the
// one definition that the reader, the writer, the pass-through codec, the
// bridge and the host all use.
//
// Y holds height rows of width bytes; U and V each ceil(height / 2) rows of
// ceil(width / 2) bytes, rows packed, U right after Y and V right after U.
// An odd last column or row has chroma samples of its own, as FFmpeg (and
// YUV4MPEG2) lay out odd-size 4:2:0: a 17x9 picture has chroma planes of
// 9x5. For even sizes the picture is (width x height x 3) / 2 bytes.
//
// A plain header without QuickTime or FFmpeg types, so that the host's side
// and the module's side include the same file.
#pragma once

#include <stdint.h>

struct I420Picture {
    int64_t luma = 0;    // bytes of Y
    int64_t chroma = 0;  // bytes of U, and of V
    int32_t chromaWidth = 0, chromaHeight = 0;  // samples; also the chroma row stride

    int64_t uOffset() const { return luma; }
    int64_t vOffset() const { return luma + chroma; }
    int64_t total() const { return luma + 2 * chroma; }
};

// The layout for a picture of that size; all zero for a size below 1.
inline I420Picture I420PictureOf(int64_t width, int64_t height) {
    I420Picture p;
    if (width <= 0 || height <= 0) return p;
    p.luma = width * height;
    p.chromaWidth = int32_t((width + 1) / 2);
    p.chromaHeight = int32_t((height + 1) / 2);
    p.chroma = int64_t(p.chromaWidth) * p.chromaHeight;
    return p;
}

// Bytes of one row of a '2vuy' picture of `width` pixels: whole pixel pairs
// of 4 bytes, so that an odd last pixel keeps the Cb and the Cr of its pair.
inline int64_t Whole2vuyRowBytes(int64_t width) { return width <= 0 ? 0 : 4 * ((width + 1) / 2); }
