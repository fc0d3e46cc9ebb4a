// A Sorenson Video 3 compression sequence: pictures in, one sample each out,
// key pictures at the chosen interval and predicted ones between, at a
// quantiser chosen from the spatial quality. Pictures are coded in the full
// range the format's decoders give out.
#pragma once

#include "platform/qtml/svq3/picture_coder.h"

#include "quicktime/QuickTime.h"

#include <cstdint>
#include <vector>

struct AVFrame;

namespace qtml::svq3 {

// The quantiser of the predicted pictures at a spatial quality.
int QuantiserForQuality(CodecQ quality);

struct EncoderSettings {
    int width = 0, height = 0;
    CodecQ quality = codecNormalQuality;
    int quantiser = -1;   // from 0 to 31 instead of the quality's
    int keyInterval = 1;  // pictures from one key picture to the next
    int threads = 1;
};

class Encoder {
public:
    explicit Encoder(const EncoderSettings &settings);
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // The payload of the description's 'SMI ' extension.
    const std::vector<uint8_t> &SequenceHeader() const { return sequenceHeader_; }

    // Codes a '2vuy' picture (video range, 2 x width bytes a row or more).
    OSErr Compress2vuy(const uint8_t *pixels, int rowBytes, std::vector<uint8_t> &frame, bool &key);
    // Codes a planar full-range 4:2:0 picture (chroma of (width + 1) / 2 by
    // (height + 1) / 2).
    OSErr CompressPlanar(const uint8_t *const planes[3], const int strides[3],
                         std::vector<uint8_t> &frame, bool &key);

    // The decoder's picture of the last frame, of whole macroblocks.
    const Picture &Reconstruction() const { return coder_.Reconstruction(); }

private:
    // Repeats the last column and row over the rest of the macroblocks.
    void PadSource();
    OSErr CodeSource(std::vector<uint8_t> &frame, bool &key);

    EncoderSettings settings_;
    int quantiser_;
    std::vector<uint8_t> sequenceHeader_;
    PictureCoder coder_;
    AVFrame *planes_ = nullptr;  // the source planes, as the conversion fills them
    int64_t pictureNumber_ = 0;
};

}  // namespace qtml::svq3
