#include "platform/qtml/svq3/picture_coder.h"

#include "platform/qtml/svq3/syntax.h"
#include "platform/qtml/svq3/tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qtml::svq3 {
namespace {

// Borders wide enough for every vector the motion search tries: blocks
// start up to 16 pixels outside and interpolation reads one more.
constexpr int kLumaBorder = 32;

// Lambda per bit against squared error grows with the quantiser's step
// squared (the step doubles every six quantisers); the factor is the one
// that gave the smallest files at equal quality on the test sources.
constexpr double kLambdaAtZero = 0.6;

// The largest slice the header's length field (three bytes) holds.
constexpr size_t kLargestSlice = (size_t(1) << 24) - 1;

}  // namespace

void Plane::Allocate(int w, int h, int borderPixels) {
    width = w;
    height = h;
    border = borderPixels;
    stride = w + 2 * borderPixels;
    storage.assign(size_t(stride) * size_t(h + 2 * borderPixels), 0);
    origin = storage.data() + ptrdiff_t(borderPixels) * stride + borderPixels;
}

void Plane::ExtendEdges() {
    for (int y = 0; y < height; ++y) {
        uint8_t *row = Row(y);
        std::memset(row - border, row[0], size_t(border));
        std::memset(row + width, row[width - 1], size_t(border));
    }
    for (int y = 1; y <= border; ++y) {
        std::memcpy(Row(-y) - border, Row(0) - border, size_t(stride));
        std::memcpy(Row(height - 1 + y) - border, Row(height - 1) - border, size_t(stride));
    }
}

void Picture::Allocate(int lumaWidth, int lumaHeight, int lumaBorder) {
    y.Allocate(lumaWidth, lumaHeight, lumaBorder);
    cb.Allocate(lumaWidth / 2, lumaHeight / 2, lumaBorder / 2);
    cr.Allocate(lumaWidth / 2, lumaHeight / 2, lumaBorder / 2);
}

PictureCoder::PictureCoder(int width, int height, int threads)
    : mbWidth_((width + 15) / 16),
      mbHeight_((height + 15) / 16),
      current_(new Picture),
      reference_(new Picture),
      records_(size_t(mbWidth_) * size_t(mbHeight_)),
      previousRecords_(records_.size()),
      rows_(size_t(mbHeight_)),
      coders_(size_t(std::max(1, std::min(threads, mbHeight_)))),
      wavefront_(int(coders_.size())) {
    source_.Allocate(16 * mbWidth_, 16 * mbHeight_, 0);
    current_->Allocate(16 * mbWidth_, 16 * mbHeight_, kLumaBorder);
    reference_->Allocate(16 * mbWidth_, 16 * mbHeight_, kLumaBorder);
    quantisers_.reserve(kQuantisers);
    for (int q = 0; q < kQuantisers; ++q) quantisers_.emplace_back(q);
}

void PictureCoder::CodeMacroblock(int worker, int row, int column) {
    const size_t index = size_t(row) * size_t(mbWidth_) + size_t(column);
    MacroblockContext ctx;
    ctx.mbx = column;
    ctx.mby = row;
    ctx.width = 16 * mbWidth_;
    ctx.height = 16 * mbHeight_;
    ctx.keyPicture = key_;
    ctx.luma = &quantisers_[size_t(quantiser_)];
    ctx.chroma = &quantisers_[kChromaQuantiser[quantiser_]];
    ctx.lambda = lambda_;
    ctx.motionLambda = motionLambda_;
    ctx.sourceY = source_.y.Row(16 * row) + 16 * column;
    ctx.sourceCb = source_.cb.Row(8 * row) + 8 * column;
    ctx.sourceCr = source_.cr.Row(8 * row) + 8 * column;
    ctx.sourceStride = source_.y.stride;
    ctx.sourceChromaStride = source_.cb.stride;
    ctx.pictureY = current_->y.Row(16 * row) + 16 * column;
    ctx.pictureCb = current_->cb.Row(8 * row) + 8 * column;
    ctx.pictureCr = current_->cr.Row(8 * row) + 8 * column;
    ctx.pictureStride = current_->y.stride;
    ctx.pictureChromaStride = current_->cb.stride;
    ctx.top = row > 0 ? &records_[index - size_t(mbWidth_)] : nullptr;
    ctx.left = column > 0 ? &records_[index - 1] : nullptr;
    ctx.topRight = row > 0 && column + 1 < mbWidth_ ? &records_[index - size_t(mbWidth_) + 1] : nullptr;
    ctx.topLeft = row > 0 && column > 0 ? &records_[index - size_t(mbWidth_) - 1] : nullptr;
    Vector6 starts[4];
    int startCount = 0;
    if (!key_) {
        // The neighbours' vectors nearest this macroblock, and its own in the
        // previous picture.
        ctx.reference = &referencePlanes_;
        if (ctx.left) starts[startCount++] = ctx.left->vectors[1];
        if (ctx.top) starts[startCount++] = ctx.top->vectors[2];
        if (ctx.topRight) starts[startCount++] = ctx.topRight->vectors[2];
        starts[startCount++] = previousRecords_[index].vectors[0];
        ctx.starts = starts;
        ctx.startCount = startCount;
    }
    MacroblockChoice choice;
    coders_[size_t(worker)].Code(ctx, choice, records_[index]);
    PutMacroblock(rows_[size_t(row)].bits, choice, key_, quantiser_);
}

bool PictureCoder::Code(bool key, int quantiser, int pictureNumber, std::vector<uint8_t> &frame) {
    key_ = key;
    quantiser_ = quantiser;
    const double lambda = kLambdaAtZero * std::pow(2.0, quantiser / 3.0);
    lambda_ = int64_t(std::llround(256.0 * lambda));
    motionLambda_ = int64_t(std::llround(256.0 * std::sqrt(lambda)));
    referencePlanes_ = ReferencePlanes{reference_->y.origin, reference_->cb.origin, reference_->cr.origin,
                                       reference_->y.stride,  reference_->cb.stride, 16 * mbWidth_,
                                       16 * mbHeight_};
    for (RowBits &row : rows_) row.bits.Clear();
    wavefront_.Run(mbHeight_, mbWidth_,
                   [this](int worker, int row, int column) { CodeMacroblock(worker, row, column); });

    // The slice: its type (P 0, I 2), no key, the picture number, the
    // quantiser, no per-macroblock quantisers, reserved bits, no extra bytes.
    BitWriter slice;
    slice.PutUe(key ? 2 : 0);
    slice.PutBits(1, 0);
    slice.PutBits(8, uint32_t(pictureNumber) & 0xFF);
    slice.PutBits(5, uint32_t(quantiser));
    slice.PutBits(1, 0);
    slice.PutBits(1, 0);
    slice.PutBits(1, 0);
    slice.PutBits(2, 0);
    slice.PutBits(1, 0);
    for (const RowBits &row : rows_) slice.Append(row.bits);
    slice.AlignWithZeros();
    const std::vector<uint8_t> &data = slice.Bytes();
    if (data.size() > kLargestSlice) return false;

    // A header byte naming one slice with an n-byte length, the length, and
    // the slice with its first n - 1 bytes moved to its end (the decoder
    // reads them from where the length's last bytes sit).
    const int n = data.size() < 256 ? 1 : data.size() < 65536 ? 2 : 3;
    frame.clear();
    frame.reserve(1 + size_t(n) + data.size());
    frame.push_back(uint8_t((n << 5) | 1));
    for (int i = n - 1; i >= 0; --i) frame.push_back(uint8_t(data.size() >> (8 * i)));
    frame.insert(frame.end(), data.begin() + (n - 1), data.end());
    frame.insert(frame.end(), data.begin(), data.begin() + (n - 1));

    current_->y.ExtendEdges();
    current_->cb.ExtendEdges();
    current_->cr.ExtendEdges();
    std::swap(current_, reference_);
    std::swap(records_, previousRecords_);
    return true;
}

}  // namespace qtml::svq3
