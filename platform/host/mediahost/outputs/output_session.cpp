#include "platform/host/mediahost/outputs/output_session.h"

#include "platform/host/mediahost/formats/byte_io.h"
#include "platform/host/mediahost/formats/host_codecs.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "picture/I420Picture.h"
#include "platform/host/mediahost/formats/muxer_common.h"
#include "platform/host/mediahost/timing/timestamps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mediahost {

std::unique_ptr<OutputSession> OutputSession::Create(AVOutputFormat *format,
                                                     const std::string &write_path, int fd,
                                                     const std::string &system_muxer,
                                                     std::string *error) {
    std::unique_ptr<OutputSession> s(new OutputSession());
    if (write_path.size() >= sizeof(AVFormatContext::filename)) {
        *error = "the file name is too long";
        return nullptr;
    }
    s->ctx_ = av_alloc_format_context();
    if (!s->ctx_) {
        *error = "out of memory";
        return nullptr;
    }
    AVFormatContext *ctx = s->ctx_;
    ctx->oformat = format;
    snprintf(ctx->filename, sizeof ctx->filename, "%s", write_path.c_str());
    if (format->priv_data_size > 0) {
        ctx->priv_data = calloc(1, static_cast<size_t>(format->priv_data_size));
        if (!ctx->priv_data) {
            *error = "out of memory";
            return nullptr;
        }
    }
    if (format == SystemOutputFormat()) SetSystemMuxer(ctx, system_muxer);
    s->uses_pb_ = WritesThroughByteStream(format);
    if (s->uses_pb_ && (fd < 0 || !ByteIOOpen(&ctx->pb, fd))) {
        *error = "cannot write the output";
        return nullptr;
    }
    return s;
}

namespace {

// Packets handed to the muxer at once, the one it works on included: with
// one, the next is made while the muxer works and handed over as it ends,
// and no more than two pictures' packets exist.
constexpr size_t kQueuedPackets = 1;

}  // namespace

OutputSession::~OutputSession() {
    if (!ctx_) return;
    const auto trailer = [this] {
        if (!header_written_ || finished_) return;
        // Abandoned before any packet: the header alone is no output, and a
        // failed conversion writes nothing to a pipe or terminal.
        if (uses_pb_ && packets_written_ == 0) ByteIODiscard(&ctx_->pb);
        ctx_->oformat->write_trailer(ctx_);
    };
    if (muxer_) {
        muxer_->Call(trailer);
        muxer_.reset();
    } else {
        trailer();
    }
    for (unsigned i = 0; i < ctx_->nb_streams; ++i)
        if (ctx_->streams[i]->codec->codec) avcodec_close(ctx_->streams[i]->codec);
    if (uses_pb_) ByteIOClose(&ctx_->pb);
    av_free_format_context(ctx_);
}

bool OutputSession::AddVideo(int codec_id, AVCodec *encoder, int width, int height,
                             FrameRate rate, std::string *error) {
    AVStream *st = av_new_stream(ctx_, static_cast<int>(ctx_->nb_streams));
    if (!st) {
        *error = "cannot create the video stream";
        return false;
    }
    AVCodecContext *c = st->codec;
    c->codec_type = CODEC_TYPE_VIDEO;
    c->codec_id = codec_id;
    c->width = width;
    c->height = height;
    c->pix_fmt = PIX_FMT_YUV420P;
    c->time_base = {rate.num, rate.den};  // the host's convention: a rate
    st->r_frame_rate = {rate.num, rate.den};
    av_set_pts_info(st, 64, rate.den, rate.num);
    if (avcodec_open(c, encoder) < 0) {
        *error = std::string("the ") + encoder->name + " encoder does not open";
        return false;
    }
    // avcodec_open records the encoder's own id; the stream keeps the asked-for one.
    c->codec_id = codec_id;
    video_ = st->index;
    // Raw pictures are handed to the muxer as they come; only a coding
    // encoder needs a buffer for its output.
    passes_pictures_ = encoder == HostRawVideoCodec(true);
    if (!passes_pictures_) video_packet_bytes_ = I420PictureOf(width, height).total() + 4096;
    return true;
}

void OutputSession::SetVideoCoding(int global_quality, int gop_size) {
    if (video_ < 0) return;
    AVCodecContext *c = ctx_->streams[video_]->codec;
    c->global_quality = global_quality;
    c->gop_size = gop_size;
}

void OutputSession::SetAudioBitRate(int bit_rate) {
    if (audio_ >= 0) ctx_->streams[audio_]->codec->bit_rate = bit_rate;
}

void OutputSession::SetPixelAspect(AVRational aspect) {
    if (video_ >= 0) ctx_->streams[video_]->codec->sample_aspect_ratio = aspect;
}

void OutputSession::SetChromaLocation(ChromaLocation location) {
    if (video_ >= 0) ctx_->streams[video_]->codec->chroma_sample_location = location;
}

void OutputSession::SetColors(int primaries, int transfer, int matrix) {
    if (video_ < 0) return;
    AVCodecContext *c = ctx_->streams[video_]->codec;
    c->color_primaries = primaries;
    c->color_trc = transfer;
    c->colorspace = matrix;
}

void OutputSession::SetInterlacing(char order) { SetY4mInterlacing(ctx_, order); }

void OutputSession::SetColorRange(char range) { SetY4mColorRange(ctx_, range); }

void OutputSession::SetChannelLayout(int64_t layout) {
    if (audio_ >= 0) ctx_->streams[audio_]->codec->channel_layout = layout;
}

bool OutputSession::AddAudio(int codec_id, AVCodec *encoder, int sample_rate, int channels,
                             std::string *error) {
    AVStream *st = av_new_stream(ctx_, static_cast<int>(ctx_->nb_streams));
    if (!st) {
        *error = "cannot create the audio stream";
        return false;
    }
    AVCodecContext *c = st->codec;
    c->codec_type = CODEC_TYPE_AUDIO;
    c->codec_id = codec_id;
    c->sample_rate = sample_rate;
    c->channels = channels;
    c->sample_fmt = SAMPLE_FMT_S16;
    c->time_base = {sample_rate, 1};
    c->frame_size = 0;  // the muxer chooses
    av_set_pts_info(st, 64, 1, sample_rate);
    if (avcodec_open(c, encoder) < 0) {
        *error = std::string("the ") + encoder->name + " encoder does not open";
        return false;
    }
    c->codec_id = codec_id;
    audio_ = st->index;
    return true;
}

std::string OutputSession::MuxerFailure(const char *what, int code) const {
    // A failed write says why: the disk is full, the file too large, ...
    if (uses_pb_ && ByteIOError(&ctx_->pb) != 0)
        return std::string("cannot write the output (") + strerror(ByteIOError(&ctx_->pb)) + ")";
    // A muxer writing its file itself may return the errno of the failure.
    if (code < -1 && code > -4096)
        return std::string("cannot write the output (") + strerror(-code) + ")";
    const std::string &why = HostMuxerError();
    if (uses_pb_ && !why.empty()) return why;
    return std::string("the ") + ctx_->oformat->name + " muxer " + what;
}

void OutputSession::MuxOnItsOwnThread() {
    // Raw pictures go to the muxer as they are, without a packet to hand over.
    if (header_written_ || muxer_ || passes_pictures_) return;
    muxer_ = std::make_unique<MuxerThread>(kQueuedPackets);
}

bool OutputSession::Begin(std::string *error) {
    if (!muxer_) return BeginHere(error);
    bool begun = false;
    muxer_->Call([&] { begun = BeginHere(error); });
    return begun;
}

bool OutputSession::BeginHere(std::string *error) {
    SetHostMuxerError("");
    if (ctx_->oformat->write_header(ctx_) != 0) {
        *error = MuxerFailure("cannot write these streams");
        return false;
    }
    header_written_ = true;
    if (audio_ >= 0) {
        AVCodecContext *c = ctx_->streams[audio_]->codec;
        if (c->frame_size <= 0) c->frame_size = 1024;
        const size_t block = static_cast<size_t>(c->frame_size) * c->channels * 2;
        audio_packet_bytes_ = block + 4096;
    }
    return true;
}

int OutputSession::AudioFrameSize() const {
    return audio_ >= 0 ? ctx_->streams[audio_]->codec->frame_size : 0;
}

int OutputSession::AudioChannels() const {
    return audio_ >= 0 ? ctx_->streams[audio_]->codec->channels : 0;
}

bool OutputSession::WritePacket(int stream, const uint8_t *data, int size, int64_t pts,
                                std::string *error) {
    AVPacket pkt{};
    pkt.data = const_cast<uint8_t *>(data);  // muxers only read a packet
    pkt.size = size;
    pkt.stream_index = stream;
    pkt.pts = pts;
    pkt.dts = AV_NOPTS_VALUE;
    pkt.flags = PKT_FLAG_KEY;
    pkt.pos = -1;
    if (const int written = ctx_->oformat->write_packet(ctx_, &pkt); written != 0) {
        write_failed_ = true;
        *error = MuxerFailure("cannot write a packet", written);
        return false;
    }
    ++packets_written_;
    return true;
}

bool OutputSession::EarlierFailure(std::string *error) const {
    if (!mux_failed_) return false;
    *error = mux_failure_;
    return true;
}

std::vector<uint8_t> OutputSession::SpareBuffer(size_t bytes) {
    std::vector<uint8_t> buffer;
    {
        std::lock_guard<std::mutex> lock(spare_mutex_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    buffer.resize(bytes);
    return buffer;
}

uint8_t *OutputSession::PacketRoom(size_t bytes, std::vector<uint8_t> *posted) {
    // With the muxer on its own thread each packet has its own buffer, handed
    // over with it; here one buffer serves every packet, in turn.
    if (muxer_) {
        *posted = SpareBuffer(bytes);
        return posted->data();
    }
    if (encoded_.size() < bytes) encoded_.resize(bytes);
    return encoded_.data();
}

void OutputSession::PostPacket(int stream, std::vector<uint8_t> packet, int size, int64_t pts) {
    muxer_->Post([this, stream, packet = std::move(packet), size, pts]() mutable {
        std::string error;
        if (!mux_failed_ && !WritePacket(stream, packet.data(), size, pts, &error)) {
            mux_failure_ = error;
            mux_failed_ = true;
        }
        position_ = ctx_->pb.pos;
        std::lock_guard<std::mutex> lock(spare_mutex_);
        spare_.push_back(std::move(packet));
    });
}

bool OutputSession::WriteVideo(const uint8_t *i420, int64_t frame_index, std::string *error) {
    if (muxer_ && EarlierFailure(error)) return false;
    AVStream *st = ctx_->streams[video_];
    AVCodecContext *c = st->codec;
    const I420Picture l = I420PictureOf(c->width, c->height);
    AVFrame picture{};
    picture.data[0] = const_cast<uint8_t *>(i420);
    picture.data[1] = picture.data[0] + l.luma;
    picture.data[2] = picture.data[1] + l.chroma;
    picture.linesize[0] = c->width;
    picture.linesize[1] = picture.linesize[2] = l.chromaWidth;
    picture.key_frame = 1;
    // Frame numbers into the stream's time base (which the muxer may have changed).
    picture.pts = Rescale(frame_index, int64_t(c->time_base.den) * st->time_base.den,
                          int64_t(c->time_base.num) * st->time_base.num);
    // The raw encoder's packet would be these very bytes: hand them over.
    if (passes_pictures_)
        return WritePacket(video_, i420, static_cast<int>(l.total()), picture.pts, error);
    std::vector<uint8_t> buffer;
    uint8_t *out = PacketRoom(video_packet_bytes_, &buffer);
    const int size = avcodec_encode_video(c, out, static_cast<int>(video_packet_bytes_), &picture);
    if (size < 0 || size > static_cast<int>(video_packet_bytes_)) {
        *error = "the video encoder failed";
        return false;
    }
    if (size == 0) return true;
    if (!muxer_) return WritePacket(video_, out, size, picture.pts, error);
    PostPacket(video_, std::move(buffer), size, picture.pts);
    return true;
}

bool OutputSession::WriteAudio(const uint8_t *samples, size_t bytes, int64_t first_sample,
                               std::string *error) {
    if (muxer_ && EarlierFailure(error)) return false;
    AVStream *st = ctx_->streams[audio_];
    AVCodecContext *c = st->codec;
    const int full_frames = c->frame_size;
    const size_t frame_bytes = static_cast<size_t>(c->channels) * 2;
    const size_t full_bytes = static_cast<size_t>(full_frames) * frame_bytes;
    if (bytes > full_bytes || bytes % frame_bytes != 0) {
        *error = "an audio block does not fit the muxer's frame size";
        return false;
    }
    const uint8_t *source = samples;
    if (bytes < full_bytes) {
        // The last, short block: the encoder is told its real length, and
        // reads from a full-size copy in case it reads a whole frame anyway.
        block_.assign(full_bytes, 0);
        memcpy(block_.data(), samples, bytes);
        source = block_.data();
        c->frame_size = static_cast<int>(bytes / frame_bytes);
    }
    std::vector<uint8_t> buffer;
    uint8_t *out = PacketRoom(audio_packet_bytes_, &buffer);
    const int size = avcodec_encode_audio(c, out, static_cast<int>(audio_packet_bytes_),
                                          reinterpret_cast<const int16_t *>(source));
    c->frame_size = full_frames;
    if (size < 0 || size > static_cast<int>(audio_packet_bytes_)) {
        *error = "the audio encoder failed";
        return false;
    }
    if (size == 0) return true;
    const int64_t pts = Rescale(first_sample, st->time_base.den,
                                int64_t(c->sample_rate) * st->time_base.num);
    if (!muxer_) return WritePacket(audio_, out, size, pts, error);
    PostPacket(audio_, std::move(buffer), size, pts);
    return true;
}

bool OutputSession::Finish(std::string *error) {
    if (!muxer_) return FinishHere(error);
    if (EarlierFailure(error)) return false;  // the destructor still ends the file
    bool finished = false;
    muxer_->Call([&] {
        // The last packets may fail only now.
        finished = !EarlierFailure(error) && FinishHere(error);
    });
    return finished;
}

bool OutputSession::FinishHere(std::string *error) {
    finished_ = true;
    SetHostMuxerError("");
    if (const int finished = ctx_->oformat->write_trailer(ctx_); finished != 0) {
        write_failed_ = true;
        *error = MuxerFailure("cannot finish the file", finished);
        return false;
    }
    if (uses_pb_ && !ByteIOFlush(&ctx_->pb)) {
        write_failed_ = true;
        *error = MuxerFailure("cannot finish the file");
        return false;
    }
    // The module's muxer reports failures only as a position that does not grow.
    if (!uses_pb_ && packets_written_ > 0 && ctx_->pb.pos <= 0) {
        *error = std::string("the ") + ctx_->oformat->name + " muxer stored nothing";
        return false;
    }
    return true;
}

}  // namespace mediahost
