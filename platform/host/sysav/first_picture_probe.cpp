// What the system FFmpeg's decoder says of a file's first picture: ffmpeg
// describes its raw output (the y4m header's fields) by it. One opening and
// one decoded picture answer every question the header asks.
#include "media_probe.h"
#include "platform/avinput/single_file_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace sysav {
namespace {

// Packets read before giving up on a picture: a decoder that holds back
// frames for reordering gives its first within a few dozen.
constexpr int kPacketsForAPicture = 500;

Interlacing InterlacingOf(const AVFrame *frame) {
    if (!frame->interlaced_frame) return Interlacing::Progressive;
    return frame->top_field_first ? Interlacing::TopFieldFirst : Interlacing::BottomFieldFirst;
}

// Decodes packets of stream `index` until `codec` gives its first picture,
// and notes what it says of it.
void DecodeFirstPicture(AVFormatContext *fmt, int index, AVCodecContext *codec,
                        FirstPicture *found) {
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool draining = false;
    for (int read = 0; pkt && frame && !found->decoded && read < kPacketsForAPicture;) {
        if (!draining) {
            const int r = av_read_frame(fmt, pkt);
            if (r < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
            } else if (pkt->stream_index == index) {
                ++read;
                avcodec_send_packet(codec, pkt);  // a damaged packet costs that packet only
            }
            av_packet_unref(pkt);
        }
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0) {
            found->decoded = true;
            found->interlacing = InterlacingOf(frame);
            found->color_range = frame->color_range;
            // The decoder's siting, as ffmpeg hands it to its encoder.
            found->chroma_location = codec->chroma_sample_location;
        } else if (draining && got != AVERROR(EAGAIN)) {
            break;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

const AVStream *FirstVideo(const AVFormatContext *fmt) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *st = fmt->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return st;
    }
    return nullptr;
}

}  // namespace

// It may run beside the module's reader: the logs were quieted once at the
// host's start, not here, where it would race with the reader's libraries.
FirstPicture ProbeFirstPicture(const std::string &path) {
    FirstPicture found;
    AVFormatContext *fmt = nullptr;
    // The file opens only itself: no other protocol, no playlist's files.
    if (avinput::OpenSingleFile(&fmt, path) < 0) return found;
    found.opened = true;
    found.starts_at_streams_used = (fmt->iformat->flags & AVFMT_TS_DISCONT) != 0;
    // The header's streams are enough for the decoder; only a format that
    // finds its streams in the packets (MPEG transport) needs them looked for.
    const AVStream *video = FirstVideo(fmt);
    if (!video && avformat_find_stream_info(fmt, nullptr) >= 0) video = FirstVideo(fmt);
    const AVCodec *decoder = video ? avcodec_find_decoder(video->codecpar->codec_id) : nullptr;
    AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (video) found.chroma_location = video->codecpar->chroma_location;  // the container's, if any
    if (codec && avcodec_parameters_to_context(codec, video->codecpar) >= 0) {
        codec->thread_count = 1;  // one picture: threads would only add start-up
        // H.264 holds back pictures to reorder them; its first picture in
        // decoding order (the key frame the stream starts with) is also the
        // first shown, and is had without decoding the ones behind it.
        if (codec->codec_id == AV_CODEC_ID_H264) codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
        for (unsigned k = 0; k < fmt->nb_streams; ++k)
            if (fmt->streams[k] != video) fmt->streams[k]->discard = AVDISCARD_ALL;
        if (avcodec_open2(codec, decoder, nullptr) >= 0)
            DecodeFirstPicture(fmt, video->index, codec, &found);
    }
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
    return found;
}

}  // namespace sysav
