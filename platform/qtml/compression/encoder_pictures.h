// The pictures handed to one encoder, reused: encoders keep the pictures they
// compare with, so a picture is filled again only once the encoder lets go of
// it, and buffers are made once per sequence rather than once per frame.
#pragma once

#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace qtml {

class EncoderPictures {
public:
    EncoderPictures() = default;
    ~EncoderPictures();
    EncoderPictures(const EncoderPictures &) = delete;
    EncoderPictures &operator=(const EncoderPictures &) = delete;

    // A picture of the encoder's format, size and range that nothing else
    // holds, or null when none can be made.
    AVFrame *Writable(const AVCodecContext *encoder);

private:
    std::vector<AVFrame *> pictures_;
};

}  // namespace qtml
