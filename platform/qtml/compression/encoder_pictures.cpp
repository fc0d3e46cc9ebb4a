#include "platform/qtml/compression/encoder_pictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace qtml {

EncoderPictures::~EncoderPictures() {
    for (AVFrame *&picture : pictures_) av_frame_free(&picture);
}

AVFrame *EncoderPictures::Writable(const AVCodecContext *encoder) {
    for (AVFrame *picture : pictures_)
        if (av_frame_is_writable(picture)) return picture;
    AVFrame *picture = av_frame_alloc();
    if (!picture) return nullptr;
    picture->format = encoder->pix_fmt;
    picture->width = encoder->width;
    picture->height = encoder->height;
    picture->color_range = encoder->color_range;
    if (av_frame_get_buffer(picture, 0) < 0) {
        av_frame_free(&picture);
        return nullptr;
    }
    pictures_.push_back(picture);
    return picture;
}

}  // namespace qtml
