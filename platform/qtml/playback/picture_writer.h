// Writes decoded frames into '2vuy' pixels. Frames of the world's size go
// through 8-bit 4:2:0 video range (other formats converted by libswscale
// first, as the host's reader converts them) and a direct copy that keeps
// those samples (luma as is, each chroma row in both rows of its pair);
// frames of another size are scaled by libswscale into video range. The
// display matrix's turn or mirroring is applied first.
#pragma once

#include "platform/input_mending/picture_orientation.h"

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace qtml {

class PictureWriter {
public:
    explicit PictureWriter(avinput::Orientation orientation) : orientation_(orientation) {}
    ~PictureWriter();
    PictureWriter(const PictureWriter &) = delete;
    PictureWriter &operator=(const PictureWriter &) = delete;

    // False when the frame's format cannot be converted.
    bool Write(const AVFrame &frame, uint8_t *pixels, int32_t rowBytes, int32_t width,
               int32_t height);

private:
    const AVFrame *AsVideoRange420(const AVFrame &frame);
    const AVFrame *Upright(const AVFrame &frame);
    bool Convert(const AVFrame &frame, uint8_t *pixels, int32_t rowBytes, int32_t width,
                 int32_t height);

    avinput::Orientation orientation_;
    SwsContext *sws_ = nullptr;
    SwsContext *toPlanar_ = nullptr;   // frames of other formats to 8-bit 4:2:0
    AVFrame *planar_ = nullptr;        // such a frame as 8-bit 4:2:0
    AVFrame *turned_ = nullptr;        // the upright picture
};

// The direct copy of an 8-bit 4:2:0 picture into '2vuy'. An odd last pixel
// gets the whole pair [Cb, Y, Cr, Y] where the rows have room for it, else
// [Cb, Y].
void CopyI420To2vuy(const uint8_t *y, int yStride, const uint8_t *u, int uStride,
                    const uint8_t *v, int vStride, uint8_t *out, int32_t rowBytes,
                    int32_t width, int32_t height);

}  // namespace qtml
