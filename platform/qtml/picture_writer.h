// Writes decoded frames into '2vuy' pixels. 8-bit 4:2:0 video-range frames of
// the world's size go through a direct copy that keeps the decoder's samples
// (luma as is, each chroma row in both rows of its pair); everything else is
// converted, and scaled when the sizes differ, by libswscale into video
// range. The display matrix's turn or mirroring is applied first.
#pragma once

#include "platform/avinput/picture_orientation.h"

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
    const AVFrame *Upright(const AVFrame &frame);
    bool Convert(const AVFrame &frame, uint8_t *pixels, int32_t rowBytes, int32_t width,
                 int32_t height);

    avinput::Orientation orientation_;
    SwsContext *sws_ = nullptr;
    SwsContext *toPlanar_ = nullptr;   // for turning frames of other formats
    AVFrame *planar_ = nullptr;        // such a frame as 8-bit 4:2:0
    AVFrame *turned_ = nullptr;        // the upright picture
};

// The direct copy of an 8-bit 4:2:0 picture into '2vuy'.
void CopyI420To2vuy(const uint8_t *y, int yStride, const uint8_t *u, int uStride,
                    const uint8_t *v, int vStride, uint8_t *out, int32_t rowBytes,
                    int32_t width, int32_t height);

}  // namespace qtml
