// Whether the system FFmpeg's decoder gives a file's pictures as interlaced
// frames, and which field comes first: ffmpeg describes its raw output by
// the first picture it decodes.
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

// The first picture that `codec` decodes from the packets of stream `index`.
Interlacing FirstPicture(AVFormatContext *fmt, int index, AVCodecContext *codec) {
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    Interlacing found = Interlacing::Unknown;
    bool draining = false;
    for (int read = 0; pkt && frame && found == Interlacing::Unknown && read < kPacketsForAPicture;) {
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
        if (got == 0) found = InterlacingOf(frame);
        else if (draining && got != AVERROR(EAGAIN)) break;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return found;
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
Interlacing ProbeInterlacing(const std::string &path) {
    AVFormatContext *fmt = nullptr;
    // The file opens only itself: no other protocol, no playlist's files.
    if (avinput::OpenSingleFile(&fmt, path) < 0) return Interlacing::Unknown;
    // The header's streams are enough for the decoder; only a format that
    // finds its streams in the packets (MPEG transport) needs them looked for.
    const AVStream *video = FirstVideo(fmt);
    if (!video && avformat_find_stream_info(fmt, nullptr) >= 0) video = FirstVideo(fmt);
    Interlacing found = Interlacing::Unknown;
    const AVCodec *decoder = video ? avcodec_find_decoder(video->codecpar->codec_id) : nullptr;
    AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec && avcodec_parameters_to_context(codec, video->codecpar) >= 0) {
        codec->thread_count = 1;  // one picture: threads would only add start-up
        for (unsigned k = 0; k < fmt->nb_streams; ++k)
            if (fmt->streams[k] != video) fmt->streams[k]->discard = AVDISCARD_ALL;
        if (avcodec_open2(codec, decoder, nullptr) >= 0) found = FirstPicture(fmt, video->index, codec);
    }
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
    return found;
}

}  // namespace sysav
