// Codes whole pictures: every macroblock in one slice, key pictures from
// intra prediction alone, predicted pictures from the previous one, and
// keeps the decoder's picture as the next reference.
#pragma once

#include "platform/qtml/svq3/bit_writer.h"
#include "platform/qtml/svq3/macroblock_coder.h"
#include "platform/qtml/svq3/wavefront.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qtml::svq3 {

// One plane with a border around it.
struct Plane {
    int width = 0, height = 0, stride = 0, border = 0;
    std::vector<uint8_t> storage;
    uint8_t *origin = nullptr;  // pixel (0, 0)

    void Allocate(int w, int h, int borderPixels);
    uint8_t *Row(int y) { return origin + ptrdiff_t(y) * stride; }
    const uint8_t *Row(int y) const { return origin + ptrdiff_t(y) * stride; }
    // Repeats the edge pixels over the border.
    void ExtendEdges();
};

// A picture of whole macroblocks: luma and the two 4:2:0 chroma planes.
struct Picture {
    Plane y, cb, cr;
    void Allocate(int lumaWidth, int lumaHeight, int lumaBorder);
};

class PictureCoder {
public:
    PictureCoder(int width, int height, int threads);

    // The picture to code next, of whole macroblocks; pixels past the
    // picture's own size are the caller's to fill.
    Picture &Source() { return source_; }

    // Codes the source as a key or predicted picture at `quantiser` into
    // `frame` (the bytes of one sample). False when the picture does not fit
    // the slice's 24-bit length; nothing is kept then.
    bool Code(bool key, int quantiser, int pictureNumber, std::vector<uint8_t> &frame);

    // The decoder's picture of the last coded frame (whole macroblocks).
    const Picture &Reconstruction() const { return *reference_; }

    int MacroblockColumns() const { return mbWidth_; }
    int MacroblockRows() const { return mbHeight_; }

private:
    void CodeMacroblock(int worker, int row, int column);

    int mbWidth_, mbHeight_;
    Picture source_;
    std::unique_ptr<Picture> current_, reference_;
    std::vector<MacroblockRecord> records_, previousRecords_;
    // Each row's bits, a cache line apart: rows are written on different
    // threads at once.
    struct alignas(64) RowBits {
        BitWriter bits;
    };
    std::vector<RowBits> rows_;
    std::vector<MacroblockCoder> coders_;
    Wavefront wavefront_;

    // The picture being coded.
    bool key_ = true;
    int quantiser_ = 0;
    std::vector<Quantiser> quantisers_;  // one for each quantiser
    int64_t lambda_ = 0, motionLambda_ = 0;
    ReferencePlanes referencePlanes_{};
};

}  // namespace qtml::svq3
