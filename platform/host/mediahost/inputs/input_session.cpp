#include "platform/host/mediahost/inputs/input_session.h"

#include "platform/host/mediahost/formats/host_formats.h"
#include "picture/I420Picture.h"
#include "platform/host/mediahost/inputs/streaming_copy.h"
#include "platform/host/mediahost/timing/timestamps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mediahost {
namespace {

std::string CodecIdText(int id) {
    char text[32];
    snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(id));
    return text;
}

void ResetPacket(AVPacket *pkt) {
    *pkt = AVPacket{};
    pkt->pts = AV_NOPTS_VALUE;
    pkt->dts = AV_NOPTS_VALUE;
    pkt->next_pts = AV_NOPTS_VALUE;
    pkt->stream_index = -1;
}

// A picture item is written out at the earliest once the next picture has
// been read, long after its bytes would have left the cache: they are
// streamed past it, sparing the cache for the pictures being decoded and
// drawn.
void CopyPlane(uint8_t *dst, int width, int rows, const uint8_t *src, int linesize) {
    if (linesize == width) {
        StreamingCopy(dst, src, static_cast<size_t>(width) * static_cast<size_t>(rows));
        return;
    }
    for (int r = 0; r < rows; ++r)
        StreamingCopy(dst + static_cast<size_t>(r) * width, src + static_cast<size_t>(r) * linesize,
                      static_cast<size_t>(width));
}

}  // namespace

std::unique_ptr<InputSession> InputSession::Open(const std::string &path, AVInputFormat *format,
                                                 std::string *error, const RepairAsk &repair) {
    std::unique_ptr<InputSession> s(new InputSession());
    if (path.size() >= sizeof(AVFormatContext::filename)) {
        *error = "the file name is too long";
        return nullptr;
    }
    s->ctx_ = av_alloc_format_context();
    if (!s->ctx_) {
        *error = "out of memory";
        return nullptr;
    }
    AVFormatContext *ctx = s->ctx_;
    snprintf(ctx->filename, sizeof ctx->filename, "%s", path.c_str());
    if (!repair.reference.empty()) {
        if (repair.reference.size() >= sizeof ctx->repair_reference) {
            *error = "the reference's name is too long";
            return nullptr;
        }
        snprintf(ctx->repair_reference, sizeof ctx->repair_reference, "%s", repair.reference.c_str());
        ctx->repair_picture_rate = AVRational{repair.rate_num, repair.rate_den};
        if (repair.sound_format.size() >= sizeof ctx->repair_sound_format) {
            *error = "the sound format is too long";
            return nullptr;
        }
        snprintf(ctx->repair_sound_format, sizeof ctx->repair_sound_format, "%s", repair.sound_format.c_str());
    }
    ctx->iformat = format;
    if (format->priv_data_size > 0) {
        ctx->priv_data = calloc(1, static_cast<size_t>(format->priv_data_size));
        if (!ctx->priv_data) {
            *error = "out of memory";
            return nullptr;
        }
    }
    AVFormatParameters params{};
    const int header = format->read_header ? format->read_header(ctx, &params) : -1;
    if (header != 0) {
        // A reader that finds the file ending before the header it lists
        // says so by its result.
        *error = format == HostInputFormat() && !HostInputError().empty()
                     ? HostInputError()
                 : header == AVERROR_IO ? "the file is cut short (its movie header runs past its end)"
                                        : std::string("not a movie the ") + format->name + " reader reads";
        // Nothing is open after a failed header; its streams are freed with
        // the context.
        return nullptr;
    }
    s->header_read_ = true;
    s->video_ = DefaultStream(ctx, CODEC_TYPE_VIDEO);
    s->audio_ = DefaultStream(ctx, CODEC_TYPE_AUDIO);
    return s;
}

bool StreamIsReadable(const AVStream &st) {
    return st.not_read[0] == '\0' && !(st.disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool AnyStreamReadable(const AVFormatContext *ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream &st = *ctx->streams[i];
        const CodecType type = st.codec->codec_type;
        if ((type == CODEC_TYPE_VIDEO || type == CODEC_TYPE_AUDIO) && StreamIsReadable(st)) return true;
    }
    return false;
}

std::string NothingReadableText(const AVFormatContext *ctx) {
    std::string text = "nothing in the movie can be read";
    if (ctx->iformat != HostInputFormat()) return text;
    std::string reasons;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream &st = *ctx->streams[i];
        const CodecType type = st.codec->codec_type;
        if ((type != CODEC_TYPE_VIDEO && type != CODEC_TYPE_AUDIO) || !st.not_read[0]) continue;
        reasons += (reasons.empty() ? "" : "; ") + std::string("stream ") + std::to_string(i) + ": " +
                   std::string(st.not_read, strnlen(st.not_read, sizeof st.not_read));
    }
    return reasons.empty() ? text : text + " (" + reasons + ")";
}

int DefaultStream(const AVFormatContext *ctx, CodecType type) {
    int first = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream &st = *ctx->streams[i];
        if (st.codec->codec_type != type || !StreamIsReadable(st)) continue;
        if (st.disposition & AV_DISPOSITION_DEFAULT) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

void InputSession::ChooseStreams(int video, int audio) {
    video_ = video;
    audio_ = audio;
}

InputSession::~InputSession() {
    if (!ctx_) return;
    if (header_read_ && ctx_->iformat->read_close) ctx_->iformat->read_close(ctx_);
    for (unsigned i = 0; i < ctx_->nb_streams; ++i)
        if (ctx_->streams[i]->codec->codec) avcodec_close(ctx_->streams[i]->codec);
    av_free_format_context(ctx_);
}

InputSession::Read InputSession::ReadPacket(AVPacket *pkt, std::string *error) {
    for (int empty = 0; empty < kMaxEmptyReads; ++empty) {
        ResetPacket(pkt);
        const int r = ctx_->iformat->read_packet(ctx_, pkt);
        if (r == -1) return Read::End;
        if (r == AVERROR_IO) {
            *error = "the file is cut short (a sample it lists lies past its end)";
            return Read::CutShort;
        }
        if (r < 0) {
            *error = ctx_->iformat == HostInputFormat() ? HostInputError() : "the reader failed";
            return Read::Error;
        }
        if (pkt->data && pkt->size > 0) {
            if (pkt->stream_index < 0 || pkt->stream_index >= static_cast<int>(ctx_->nb_streams)) {
                *error = "a packet names a stream that does not exist";
                return Read::Error;
            }
            return Read::Packet;
        }
    }
    *error = "the reader delivers nothing (" + std::to_string(kMaxEmptyReads) +
             " empty reads in a row)";
    return Read::Error;
}

bool InputSession::OpenDecoders(bool use_video, bool use_audio, std::string *error) {
    decode_video_ = use_video && video_ >= 0;
    decode_audio_ = use_audio && audio_ >= 0;
    // The reader reads the streams not discarded, and nothing else: what is
    // not converted is neither extracted nor decoded.
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        const bool used = (decode_video_ && index == video_) || (decode_audio_ && index == audio_);
        ctx_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    for (int index : {decode_video_ ? video_ : -1, decode_audio_ ? audio_ : -1}) {
        if (index < 0) continue;
        AVCodecContext *c = ctx_->streams[index]->codec;
        AVCodec *decoder = avcodec_find_decoder(c->codec_id);
        if (!decoder) {
            const std::string name(c->codec_name, strnlen(c->codec_name, sizeof c->codec_name));
            *error = std::string("no decoder for its ") +
                     (c->codec_type == CODEC_TYPE_VIDEO ? "video" : "audio") + " track (stream " +
                     std::to_string(index) + (name.empty() ? "" : ", '" + name + "'") +
                     ", codec id " + CodecIdText(c->codec_id) + ")";
            return false;
        }
        if (avcodec_open(c, decoder) < 0) {
            *error = std::string("the ") + decoder->name + " decoder does not open";
            return false;
        }
    }
    if (decode_video_) {
        const AVCodecContext *c = ctx_->streams[video_]->codec;
        if (I420PictureOf(c->width, c->height).total() == 0) {
            *error = "the video stream has no picture size";
            return false;
        }
    }
    if (decode_audio_) {
        const AVCodecContext *c = ctx_->streams[audio_]->codec;
        if (c->sample_rate <= 0 || c->channels <= 0) {
            *error = "the audio stream has no sample rate or channels";
            return false;
        }
    }
    return true;
}

bool InputSession::DecodeVideo(const AVPacket &pkt, DecodedItem *item, bool *got,
                               bool may_lend, std::string *error) {
    AVCodecContext *c = ctx_->streams[video_]->codec;
    const I420Picture l = I420PictureOf(c->width, c->height);
    // The pass-through decoders read a whole picture from the packet.
    if (pkt.size < static_cast<int>(l.total())) {
        *error = "a picture packet is shorter than a picture";
        return false;
    }
    AVFrame picture{};
    int got_picture = 0;
    if (avcodec_decode_video(c, &picture, &got_picture, pkt.data, pkt.size) < 0) {
        *error = "the video decoder failed";
        return false;
    }
    *got = got_picture != 0;
    if (!*got) return true;
    if (!picture.data[0] || !picture.data[1] || !picture.data[2]) {
        *error = "the video decoder gave no picture planes";
        return false;
    }
    // Planes that lie in the packet as the host lays out a picture are the
    // picture itself: lent, where allowed, until the next read.
    const uint8_t *whole = pkt.data;
    if (may_lend && picture.data[0] == whole && picture.data[1] == whole + l.luma &&
        picture.data[2] == whole + l.luma + l.chroma && picture.linesize[0] == c->width &&
        picture.linesize[1] == l.chromaWidth && picture.linesize[2] == l.chromaWidth) {
        item->lent = whole;
        item->lent_size = static_cast<size_t>(l.total());
        return true;
    }
    item->data.resize(l.total());
    CopyPlane(item->data.data(), c->width, c->height, picture.data[0], picture.linesize[0]);
    CopyPlane(item->data.data() + l.luma, l.chromaWidth, l.chromaHeight, picture.data[1],
              picture.linesize[1]);
    CopyPlane(item->data.data() + l.luma + l.chroma, l.chromaWidth, l.chromaHeight,
              picture.data[2], picture.linesize[2]);
    return true;
}

bool InputSession::LentPicture(const AVPacket &pkt, const DecodedItem &item) const {
    // Exactly a picture in the host's layout, which the pass-through decoder
    // would copy as it is.
    const AVCodecContext *c = ctx_->streams[video_]->codec;
    return pkt.size == static_cast<int>(item.data.size()) &&
           item.data.size() == static_cast<size_t>(I420PictureOf(c->width, c->height).total());
}

bool InputSession::DecodeAudio(const AVPacket &pkt, DecodedItem *item, std::string *error) {
    AVCodecContext *c = ctx_->streams[audio_]->codec;
    // Room for the whole packet: a pass-through decoder copies all of it.
    const size_t capacity = std::max<size_t>(static_cast<size_t>(pkt.size), 192000);
    if (audio_buffer_.size() < capacity) audio_buffer_.resize(capacity);
    int out_size = static_cast<int>(audio_buffer_.size());
    const int used = avcodec_decode_audio2(c, reinterpret_cast<int16_t *>(audio_buffer_.data()),
                                           &out_size, pkt.data, pkt.size);
    if (used < 0 || out_size < 0 || out_size > static_cast<int>(audio_buffer_.size())) {
        *error = "the audio decoder failed";
        return false;
    }
    // Whole sample frames only.
    const size_t frame_bytes = static_cast<size_t>(c->channels) * 2;
    const size_t bytes = static_cast<size_t>(out_size) / frame_bytes * frame_bytes;
    item->data.assign(audio_buffer_.begin(), audio_buffer_.begin() + bytes);
    return true;
}

int64_t InputSession::StartUs() const {
    return ctx_->start_time != AV_NOPTS_VALUE && ctx_->start_time > 0 ? ctx_->start_time : 0;
}

int64_t InputSession::UsedStreamsLeadUs() const {
    int64_t first = INT64_MAX;
    for (int index : {decode_video_ ? video_ : -1, decode_audio_ ? audio_ : -1}) {
        if (index < 0) continue;
        const int64_t start = ctx_->streams[index]->start_time;
        if (start == AV_NOPTS_VALUE) return 0;  // it may start first
        first = std::min(first, start);
    }
    return first != INT64_MAX && first > StartUs() ? first - StartUs() : 0;
}

bool InputSession::Seek(int64_t time_us, std::string *error) {
    if (!ctx_->iformat->read_seek) return true;
    // The time counts from the input's start, as the items' times do.
    if (ctx_->iformat->read_seek(ctx_, -1, time_us + StartUs(), 0) != 0) {
        *error = "cannot seek to " + std::to_string(time_us / 1000000) + "." +
                 std::to_string(1000000 + time_us % 1000000).substr(1) +
                 " s (at or past its end)";
        return false;
    }
    return true;
}

InputSession::Read InputSession::Next(DecodedItem *item, std::string *error, bool may_lend) {
    AVPacket pkt;
    // The host's own reader converts each picture straight into the item's
    // buffer: lent for the read, so that neither a copy nor a buffer of the
    // reader's own is needed.
    const bool lends = decode_video_ && ctx_->iformat == HostInputFormat();
    for (;;) {
        if (lends) HostInputSwapPicture(ctx_, &item->data);
        const Read r = ReadPacket(&pkt, error);
        if (lends) HostInputSwapPicture(ctx_, &item->data);
        if (r != Read::Packet) return r;
        const bool is_video = decode_video_ && pkt.stream_index == video_;
        const bool is_audio = decode_audio_ && pkt.stream_index == audio_;
        if (!is_video && !is_audio) continue;
        item->is_video = is_video;
        const AVRational tb = ctx_->streams[pkt.stream_index]->time_base;
        const int64_t us_num = int64_t(tb.num) * 1000000;
        item->pts_us = pkt.pts == AV_NOPTS_VALUE
                           ? 0
                           : Rescale(pkt.pts, us_num, tb.den) - StartUs() - lead_us_;
        item->duration_us = pkt.duration > 0 ? Rescale(pkt.duration, us_num, tb.den) : 0;
        item->next_us = is_video && pkt.next_pts != AV_NOPTS_VALUE
                            ? Rescale(pkt.next_pts, us_num, tb.den) - StartUs() - lead_us_
                            : DecodedItem::kNotSaid;
        item->lent = nullptr;
        item->lent_size = 0;
        if (is_video) {
            if (lends && pkt.data == item->data.data()) {
                if (LentPicture(pkt, *item)) return Read::Packet;
                // Not in the host's layout: the reader takes its buffer back
                // and the picture is decoded from there, as any other.
                HostInputSwapPicture(ctx_, &item->data);
            }
            bool got = false;
            if (!DecodeVideo(pkt, item, &got, may_lend, error)) return Read::Error;
            if (got) return Read::Packet;
        } else {
            if (!DecodeAudio(pkt, item, error)) return Read::Error;
            if (!item->data.empty()) return Read::Packet;
        }
    }
}

}  // namespace mediahost
