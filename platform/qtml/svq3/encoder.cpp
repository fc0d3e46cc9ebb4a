#include "platform/qtml/svq3/encoder.h"

#include "platform/qtml/compression/standard_compression_convert.h"
#include "platform/qtml/svq3/sequence_header.h"
#include "platform/qtml/svq3/tables.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace qtml::svq3 {
namespace {

// Quantisers at the named qualities, in between by straight lines. At
// "normal" a CIF test pattern keeps 44 dB of luma in well under half the
// bytes that SVQ1 takes for 45 dB (SVQ1 loses three quarters of the chroma);
// each step of six halves the quantiser step.
struct QualityPoint {
    int quality;
    int quantiser;
};
constexpr QualityPoint kQualityPoints[] = {
    {codecMinQuality, 31},  {codecLowQuality, 26}, {codecNormalQuality, 20},
    {codecHighQuality, 14}, {codecMaxQuality, 4},
};

// Key pictures are the reference of all that follow: a little finer.
constexpr int kKeyQuantiserStep = 3;

void PadPlane(Plane &plane, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t *row = plane.Row(y);
        std::memset(row + width, row[width - 1], size_t(plane.width - width));
    }
    for (int y = height; y < plane.height; ++y)
        std::memcpy(plane.Row(y), plane.Row(height - 1), size_t(plane.width));
}

}  // namespace

int QuantiserForQuality(CodecQ quality) {
    const int q = int(std::min<CodecQ>(quality, codecMaxQuality));
    for (size_t i = 1; i < sizeof kQualityPoints / sizeof kQualityPoints[0]; ++i) {
        const QualityPoint &a = kQualityPoints[i - 1], &b = kQualityPoints[i];
        if (q > b.quality) continue;
        // Rounded to the nearest quantiser (the quantisers fall as quality rises).
        const int span = b.quality - a.quality, fall = a.quantiser - b.quantiser;
        return a.quantiser - ((q - a.quality) * fall + span / 2) / span;
    }
    return kQualityPoints[4].quantiser;
}

Encoder::Encoder(const EncoderSettings &settings)
    : settings_(settings),
      quantiser_(settings.quantiser >= 0 ? std::min(settings.quantiser, kQuantisers - 1)
                                         : QuantiserForQuality(settings.quality)),
      sequenceHeader_(SequenceHeaderAtom(settings.width, settings.height)),
      coder_(settings.width, settings.height, settings.threads) {
    planes_ = av_frame_alloc();
    if (planes_) {
        Picture &source = coder_.Source();
        planes_->width = settings.width;
        planes_->height = settings.height;
        planes_->data[0] = source.y.origin;
        planes_->data[1] = source.cb.origin;
        planes_->data[2] = source.cr.origin;
        planes_->linesize[0] = source.y.stride;
        planes_->linesize[1] = source.cb.stride;
        planes_->linesize[2] = source.cr.stride;
    }
}

Encoder::~Encoder() { av_frame_free(&planes_); }

void Encoder::PadSource() {
    Picture &source = coder_.Source();
    PadPlane(source.y, settings_.width, settings_.height);
    PadPlane(source.cb, (settings_.width + 1) / 2, (settings_.height + 1) / 2);
    PadPlane(source.cr, (settings_.width + 1) / 2, (settings_.height + 1) / 2);
}

OSErr Encoder::Compress2vuy(const uint8_t *pixels, int rowBytes, std::vector<uint8_t> &frame,
                            bool &key) {
    if (!planes_) return memFullErr;
    if (!pixels || rowBytes < 2 * settings_.width) return paramErr;
    Convert2vuyRows(pixels, rowBytes, 0, settings_.height, true, planes_);
    return CodeSource(frame, key);
}

OSErr Encoder::CompressPlanar(const uint8_t *const planes[3], const int strides[3],
                              std::vector<uint8_t> &frame, bool &key) {
    Picture &source = coder_.Source();
    Plane *targets[3] = {&source.y, &source.cb, &source.cr};
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? settings_.width : (settings_.width + 1) / 2;
        const int h = p == 0 ? settings_.height : (settings_.height + 1) / 2;
        for (int y = 0; y < h; ++y)
            std::memcpy(targets[p]->Row(y), planes[p] + ptrdiff_t(y) * strides[p], size_t(w));
    }
    return CodeSource(frame, key);
}

OSErr Encoder::CodeSource(std::vector<uint8_t> &frame, bool &key) {
    PadSource();
    key = pictureNumber_ % std::max(1, settings_.keyInterval) == 0;
    int quantiser = key ? std::max(0, quantiser_ - kKeyQuantiserStep) : quantiser_;
    // A picture too large for one slice is coded again more coarsely.
    while (!coder_.Code(key, quantiser, int(pictureNumber_ & 0xFF), frame)) {
        if (quantiser == kQuantisers - 1) return codecErr;
        quantiser = std::min(kQuantisers - 1, quantiser + 4);
    }
    ++pictureNumber_;
    return noErr;
}

}  // namespace qtml::svq3
