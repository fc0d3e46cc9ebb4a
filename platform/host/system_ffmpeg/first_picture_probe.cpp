// What the system FFmpeg's decoder says of a file's first picture: ffmpeg
// describes its raw output (the y4m header's fields) by it. One opening and
// one decoded picture answer every question the header asks.
#include "platform/host/system_ffmpeg/media_probe.h"
#include "platform/input_mending/enum_codes.h"
#include "platform/input_mending/single_file_input.h"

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

void Note(const AVFrame *frame, const AVCodecContext *codec, FirstPicture *found) {
    found->decoded = true;
    found->interlacing = InterlacingOf(frame);
    found->color_range = avinput::EnumCode(frame->color_range);
    found->converted = frame->format != AV_PIX_FMT_YUV420P;
    // The decoder's siting, as ffmpeg hands it to its encoder.
    found->chroma_location = avinput::EnumCode(codec->chroma_sample_location);
}

// The next packet of stream `index` into `pkt`; false at the end of the file.
bool ReadPacketOf(AVFormatContext *fmt, int index, AVPacket *pkt) {
    for (;;) {
        if (av_read_frame(fmt, pkt) < 0) return false;
        if (pkt->stream_index == index) return true;
        av_packet_unref(pkt);
    }
}

// A decoder that holds pictures back to reorder them (H.264 holds two or
// three) gives the stream's first picture as soon as it is told that no more
// packets come, when the stream starts with a key frame: that one is shown
// first. True when the first packet alone gave a picture; otherwise the
// decoder is flushed to start again.
bool FirstPacketAlone(AVCodecContext *codec, const AVPacket *first, AVFrame *frame,
                      FirstPicture *found) {
    if (!(codec->codec->capabilities & AV_CODEC_CAP_DELAY) || !(first->flags & AV_PKT_FLAG_KEY))
        return false;
    if (avcodec_send_packet(codec, first) >= 0 && avcodec_send_packet(codec, nullptr) >= 0 &&
        avcodec_receive_frame(codec, frame) == 0) {
        Note(frame, codec, found);
        return true;
    }
    avcodec_flush_buffers(codec);
    return false;
}

// Decodes packets of stream `index` until `codec` gives its first picture,
// and notes what it says of it.
void DecodeFirstPicture(AVFormatContext *fmt, int index, AVCodecContext *codec,
                        FirstPicture *found) {
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (!pkt || !frame || !ReadPacketOf(fmt, index, pkt) ||
        FirstPacketAlone(codec, pkt, frame, found)) {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        return;
    }
    // The first packet is sent again, then the ones after it, until a
    // picture comes (a stream that starts with a lone field or with
    // pictures that need earlier ones).
    bool draining = false, have_packet = true;
    for (int read = 1; !found->decoded && read <= kPacketsForAPicture;) {
        if (!draining) {
            if (!have_packet && !ReadPacketOf(fmt, index, pkt)) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
            } else {
                if (!have_packet) ++read;
                avcodec_send_packet(codec, pkt);  // a damaged packet costs that packet only
                av_packet_unref(pkt);
                have_packet = false;
            }
        }
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0) Note(frame, codec, found);
        else if (draining && got != AVERROR(EAGAIN)) break;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

// The video stream at `position` (1-based among the streams that are not
// cover art), or the first video stream for 0.
const AVStream *VideoAt(const AVFormatContext *fmt, int position) {
    int seen = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *st = fmt->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        ++seen;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (position == 0 || seen == position))
            return st;
    }
    return nullptr;
}

}  // namespace

// It may run beside the module's reader: the logs were quieted once at the
// host's start, not here, where it would race with the reader's libraries.
FirstPicture ProbeFirstPicture(const std::string &path, int position) {
    FirstPicture found;
    AVFormatContext *fmt = nullptr;
    // The file opens only itself: no other protocol, no playlist's files.
    if (avinput::OpenSingleFile(&fmt, path) < 0) return found;
    found.opened = true;
    found.starts_at_streams_used = (fmt->iformat->flags & AVFMT_TS_DISCONT) != 0;
    // The header's streams are enough for the decoder; only a format that
    // finds its streams in the packets (MPEG transport) needs them looked for.
    const AVStream *video = VideoAt(fmt, position);
    if (!video && avformat_find_stream_info(fmt, nullptr) >= 0) video = VideoAt(fmt, position);
    const AVCodec *decoder = video ? avcodec_find_decoder(video->codecpar->codec_id) : nullptr;
    AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    // The container's, if any.
    if (video) found.chroma_location = avinput::EnumCode(video->codecpar->chroma_location);
    if (codec && avcodec_parameters_to_context(codec, video->codecpar) >= 0) {
        codec->thread_count = 1;  // one picture: threads would only add start-up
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
