/*
 * Turns interleaved 16-bit PCM into packets of a libavcodec encoder. Open sets up the encoder, a
 * converter to its sample format and rate, and a queue. Encode converts its input into the queue
 * and sends every full frame from there; packets go to the caller's sink as soon as the encoder
 * gives them. Finish empties converter, queue and encoder in that order and comes last, since it
 * puts the encoder into its draining state. Frame times are a running count of samples sent, so
 * callers pass no times.
 */
#include "platform/host/system_ffmpeg/sound_encoder.h"

#include "platform/host/system_ffmpeg/av_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <climits>
#include <cstdlib>

namespace sysav {
namespace {

// The encoder's sample format that takes 16-bit samples with the least
// loss, as ffmpeg's format negotiation picks it.
AVSampleFormat FormatFor(const AVCodec *codec) {
    const AVSampleFormat *formats = codec->sample_fmts;
    // An encoder that lists no formats is tried with the input's own.
    if (!formats) return AV_SAMPLE_FMT_S16;
    static const AVSampleFormat kPreference[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P,
                                                 AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P,
                                                 AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP,
                                                 AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP};
    // The preference is the outer loop, so the order of the encoder's list does not matter: one
    // listing FLTP before S16P still gets S16P.
    for (AVSampleFormat wanted : kPreference)
        for (const AVSampleFormat *f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted) return wanted;
    // Reached only if the encoder lists none of the eight formats above.
    return formats[0];
}

// The rate the encoder takes nearest to `rate`: the rate itself when it
// takes any.
int RateFor(const AVCodec *codec, int rate) {
    const int *rates = codec->supported_samplerates;
    if (!rates) return rate;
    int best = 0;
    for (const int *r = rates; *r != 0; ++r) {
        if (*r == rate) return rate;
        // On a tie the higher rate wins: for 36000 Hz with 24000 and 48000 on offer, both are
        // 12000 away and 48000 is taken.
        if (best == 0 || std::abs(*r - rate) < std::abs(best - rate) ||
            (std::abs(*r - rate) == std::abs(best - rate) && *r > best))
            best = *r;
    }
    return best != 0 ? best : rate;
}

}  // namespace

// Holds the FFmpeg objects between Open and the end. Any of them may still be null when Open fails
// early, and the destructor copes with that.
struct SoundEncoder::Impl {
    AVCodecContext *ctx = nullptr;
    SwrContext *converter = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int input_rate = 0;
    // With 0, SendWhole sends whatever is queued as one frame.
    int frame_size = 0;      // samples per frame sent; any number for 0
    bool small_last = false; // the encoder takes a shorter last frame
    int64_t next_pts = 0;    // in samples of the encoder's rate

    ~Impl() {
        avcodec_free_context(&ctx);
        swr_free(&converter);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Takes packets until the encoder has no more. EAGAIN (it wants more input) and EOF (it is
    // fully drained) are both normal ends. Emptying it after each frame is also what keeps the
    // next avcodec_send_frame from being refused as full.
    bool Drain(const PacketSink &sink, std::string *error) {
        for (;;) {
            const int r = avcodec_receive_packet(ctx, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                *error = "the " + std::string(ctx->codec->name) + " encoder failed: " + ErrorText(r);
                return false;
            }
            const bool ok = sink(packet, error);
            // The packet is reused in the next round; a sink that has already taken its data
            // leaves nothing to release here.
            av_packet_unref(packet);
            if (!ok) return false;
        }
    }

    // Sends `count` samples of the queue as one frame.
    bool Send(int count, const PacketSink &sink, std::string *error) {
        // Drops the last buffer, which the encoder may still be holding, and clears the fields.
        // They must be set again before av_frame_get_buffer, which sizes the new buffer from them.
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = ctx->sample_fmt;
        frame->sample_rate = ctx->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        const int got = av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), count);
        // A last frame the encoder needs whole is filled with silence.
        if (got < count)
            av_samples_set_silence(frame->data, got, count - got, ctx->ch_layout.nb_channels,
                                   ctx->sample_fmt);
        frame->pts = next_pts;
        // Counts silence too, so times stay in step with what the encoder was given.
        next_pts += count;
        if (int r = avcodec_send_frame(ctx, frame); r < 0) {
            *error = "the " + std::string(ctx->codec->name) + " encoder failed: " + ErrorText(r);
            return false;
        }
        return Drain(sink, error);
    }

    // Leaves less than one frame queued if the encoder has a fixed size: 2500 samples with a size
    // of 1152 make two frames and leave 196.
    bool SendWhole(const PacketSink &sink, std::string *error) {
        const int size = frame_size > 0 ? frame_size : av_audio_fifo_size(fifo);
        // The second test stops the loop when the size is 0 and the queue is empty, where the
        // first would stay true forever.
        while (av_audio_fifo_size(fifo) >= size && av_audio_fifo_size(fifo) > 0)
            if (!Send(size, sink, error)) return false;
        return true;
    }

    // Converts `frames` input frames (null: what the converter holds) into
    // the queue.
    bool Queue(const uint8_t *s16, int frames, std::string *error) {
        // An upper bound that includes samples the converter still holds from earlier calls; the
        // real count comes from swr_convert.
        const int room = swr_get_out_samples(converter, frames);
        if (room < 0 || av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + room) < 0) {
            *error = "out of memory";
            return false;
        }
        uint8_t **planes = nullptr;
        // At least one sample, because FFmpeg refuses to allocate room for none.
        if (av_samples_alloc_array_and_samples(&planes, nullptr, ctx->ch_layout.nb_channels,
                                               std::max(room, 1), ctx->sample_fmt, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        const uint8_t *in[1] = {s16};
        // A null input tells the converter to give up what it has held back.
        const int got = swr_convert(converter, planes, room, s16 ? in : nullptr, frames);
        const bool ok = got >= 0 && av_audio_fifo_write(fifo, reinterpret_cast<void **>(planes), got) == got;
        // The samples are one block starting at planes[0], and the array of pointers is another;
        // both have to go, whether or not the conversion worked.
        av_freep(&planes[0]);
        av_freep(&planes);
        if (!ok) *error = "cannot convert the sound for the " + std::string(ctx->codec->name) + " encoder";
        return ok;
    }
};

// Each early return frees what was made so far through ~Impl. Format, rate, layout and flags must
// be set before avcodec_open2, while the frame size is known only after it.
std::unique_ptr<SoundEncoder> SoundEncoder::Open(const std::string &encoder_name, int sample_rate,
                                                 const AVChannelLayout &layout, bool global_header,
                                                 std::string *error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(encoder_name.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
        *error = "the system FFmpeg has no " + encoder_name + " encoder";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->ctx = avcodec_alloc_context3(codec);
    impl->frame = av_frame_alloc();
    impl->packet = av_packet_alloc();
    if (!impl->ctx || !impl->frame || !impl->packet) {
        *error = "out of memory";
        return nullptr;
    }
    AVCodecContext *ctx = impl->ctx;
    ctx->sample_fmt = FormatFor(codec);
    ctx->sample_rate = RateFor(codec, sample_rate);
    // One tick is one sample, which lets next_pts be a plain sample count.
    ctx->time_base = AVRational{1, ctx->sample_rate};
    if (av_channel_layout_copy(&ctx->ch_layout, &layout) < 0) {
        *error = "out of memory";
        return nullptr;
    }
    if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(ctx, codec, nullptr); r < 0) {
        *error = "the " + encoder_name + " encoder does not take this sound (" +
                 std::to_string(sample_rate) + " Hz, " + std::to_string(layout.nb_channels) +
                 " channels): " + ErrorText(r);
        return nullptr;
    }
    impl->input_rate = sample_rate;
    impl->small_last = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    // Encoders that take frames of any length are marked with 0 even if they suggest a size.
    impl->frame_size = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : ctx->frame_size;
    // Starts with room for one sample; Queue enlarges it before each write.
    impl->fifo = av_audio_fifo_alloc(ctx->sample_fmt, layout.nb_channels, 1);
    if (!impl->fifo ||
        swr_alloc_set_opts2(&impl->converter, &ctx->ch_layout, ctx->sample_fmt, ctx->sample_rate,
                            &ctx->ch_layout, AV_SAMPLE_FMT_S16, sample_rate, 0, nullptr) < 0 ||
        swr_init(impl->converter) < 0) {
        *error = "cannot convert the sound for the " + encoder_name + " encoder";
        return nullptr;
    }
    return std::unique_ptr<SoundEncoder>(new SoundEncoder(std::move(impl)));
}

SoundEncoder::SoundEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundEncoder::~SoundEncoder() = default;

const AVCodecContext *SoundEncoder::Context() const { return impl_->ctx; }

bool SoundEncoder::Encode(const uint8_t *s16, int frames, const PacketSink &sink, std::string *error) {
    // Keeps an empty call from reaching the converter, where no input would mean a flush.
    if (frames <= 0) return true;
    return impl_->Queue(s16, frames, error) && impl_->SendWhole(sink, error);
}

bool SoundEncoder::Finish(const PacketSink &sink, std::string *error) {
    Impl &m = *impl_;
    // What a change of rate holds back.
    if (m.input_rate != m.ctx->sample_rate && !m.Queue(nullptr, 0, error)) return false;
    if (!m.SendWhole(sink, error)) return false;
    // Less than a full frame is left here. With a size of 1152 and 500 samples left, an encoder
    // that takes a short last frame gets 500; any other gets 1152, of which 652 are silence.
    const int left = av_audio_fifo_size(m.fifo);
    if (left > 0 && !m.Send(m.small_last || m.frame_size == 0 ? left : m.frame_size, sink, error))
        return false;
    // A null frame starts the draining: the encoder then gives the packets it delayed, and Drain
    // runs until EOF. EOF from this call means that draining had already begun, which is no
    // failure.
    if (int r = avcodec_send_frame(m.ctx, nullptr); r < 0 && r != AVERROR_EOF) {
        *error = "the " + std::string(m.ctx->codec->name) + " encoder failed: " + ErrorText(r);
        return false;
    }
    return m.Drain(sink, error);
}

}  // namespace sysav
