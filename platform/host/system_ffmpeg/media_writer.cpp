/*
 * Packs raw I420 pictures and 16-bit PCM into a container with libavformat, sending the bytes to
 * the caller's functions instead of a file. Create ties a muxer to the sink, the Add methods
 * describe the streams, Begin writes the header, the Write methods turn data into packets and
 * Finish flushes and closes, in that order. Packets, whether raw or from a SoundEncoder, all pass
 * through Impl::Mux, which converts their times and hands them to the interleaver. The state lives
 * in one Impl, whose header_written flag makes writes before Begin fail. A few free functions
 * answer questions about muxers without making a writer.
 */
#include "platform/host/system_ffmpeg/media_writer.h"

#include "platform/host/system_ffmpeg/av_util.h"
#include "platform/host/system_ffmpeg/sound_encoder.h"
#include "platform/host/system_ffmpeg/sound_only_outputs.h"

#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
}

namespace sysav {

// av_guess_format matches more loosely than by equality: it ignores case, so "WAV" finds wav.
// Comparing the found name with the one asked for turns such near matches away.
bool MuxerExists(const std::string &name) {
    return !name.empty() && av_guess_format(name.c_str(), nullptr, nullptr) != nullptr &&
           std::string(av_guess_format(name.c_str(), nullptr, nullptr)->name) == name;
}

// Goes by the name alone and opens nothing: "a.wav" gives "wav".
std::string MuxerForFileName(const std::string &file_name) {
    const AVOutputFormat *f = av_guess_format(nullptr, file_name.c_str(), nullptr);
    return f ? f->name : "";
}

// An unknown name gives false as well, so false does not prove that the muxer exists.
bool MuxerWritesElsewhere(const std::string &name) {
    const AVOutputFormat *f = av_guess_format(name.c_str(), nullptr, nullptr);
    return f && (f->flags & AVFMT_NOFILE);
}

namespace {

// 65,536 bytes: output gathers in a buffer of this size before it goes to the sink.
constexpr int kIoBufferSize = 1 << 16;

// A muxer writes into the stream of bytes it is given and opens nothing
// else: a second file (a segment, a picture of a sequence) is refused.
int RefuseOtherFiles(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

// One stream of the container, found by its place in Impl::streams, which is the number callers
// hold. It is copied into that vector, hence the shared encoder.
struct OutStream {
    // Owned by the format context and freed with it.
    AVStream *stream = nullptr;
    // The unit of the times that come in. It is kept apart from stream->time_base because writing
    // the header may replace that one with the container's own clock.
    AVRational codec_time_base{1, 1};
    bool big_endian_pcm = false;
    // Sound that its container holds encoded; null for raw samples.
    std::shared_ptr<SoundEncoder> encoder;
};

}  // namespace

// The AVIO context holds this object's address as its opaque pointer, so an Impl must stay where
// it was allocated; only the unique_ptr to it may move.
struct MediaWriter::Impl {
    ByteSink sink;
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;
    std::vector<OutStream> streams;
    std::vector<uint8_t> swapped;
    bool header_written = false;

    // The format context does not own a custom AVIO context, so both are freed here. The buffer is
    // taken from io->buffer, not from the pointer first allocated, because libavformat may have
    // replaced it. Also cleans up after a Create that stopped halfway, hence the null checks.
    ~Impl() {
        if (format) avformat_free_context(format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // The sink writes all or nothing, so the answer is the full size or an error, never a partial
    // count.
    static int WritePacket(void *opaque, uint8_t *buf, int size) {
        auto *self = static_cast<Impl *>(opaque);
        return self->sink.write(buf, static_cast<size_t>(size)) ? size : AVERROR(EIO);
    }
    static int64_t Seek(void *opaque, int64_t offset, int whence) {
        auto *self = static_cast<Impl *>(opaque);
        if (whence & AVSEEK_SIZE) return -1;  // the size is not needed for writing
        // AVSEEK_FORCE is a flag mixed into whence; it is removed so that the sink sees plain
        // lseek values.
        return self->sink.seek(offset, whence & ~AVSEEK_FORCE);
    }

    std::string add_error;  // why the last stream could not be added

    bool Write(int stream, const uint8_t *data, size_t size, int64_t pts, std::string *error);
    bool Mux(const OutStream &out, AVPacket *pkt, std::string *error);
};

std::unique_ptr<MediaWriter> MediaWriter::Create(const std::string &muxer_name, ByteSink sink,
                                                 std::string *error) {
    QuietLogs();
    auto impl = std::make_unique<Impl>();
    impl->sink = std::move(sink);
    if (int r = avformat_alloc_output_context2(&impl->format, nullptr, muxer_name.c_str(), nullptr);
        r < 0 || !impl->format) {
        *error = "the system FFmpeg has no muxer '" + muxer_name + "'";
        return nullptr;
    }
    // The buffer has to come from av_malloc, since libavformat may free or reallocate it.
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    impl->io = avio_alloc_context(buffer, kIoBufferSize, 1, impl.get(), nullptr, &Impl::WritePacket,
                                  impl->sink.seek ? &Impl::Seek : nullptr);
    if (!buffer || !impl->io) {
        // Once the AVIO context exists it holds the buffer and ~Impl frees both; only without it
        // must the buffer be freed by hand.
        if (!impl->io) av_free(buffer);
        *error = "out of memory";
        return nullptr;
    }
    // Tells the muxer whether it can go back to patch its header. With 0, as for a pipe, muxers
    // that can do without seeking write straight on, and others refuse in Begin.
    impl->io->seekable = impl->sink.seek ? AVIO_SEEKABLE_NORMAL : 0;
    impl->format->pb = impl->io;
    // Marks pb as the caller's, so that libavformat does not close it.
    impl->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    impl->format->io_open = RefuseOtherFiles;
    // The constructor is private, out of make_unique's reach. Moving the pointer leaves the Impl
    // at the address given to AVIO.
    return std::unique_ptr<MediaWriter>(new MediaWriter(std::move(impl)));
}

MediaWriter::MediaWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaWriter::~MediaWriter() = default;

int MediaWriter::AddVideo(int width, int height, Rational frame_rate) {
    if (width <= 0 || height <= 0 || frame_rate.num <= 0 || frame_rate.den <= 0) return -1;
    // The QuickTime family stores raw pictures as RGB 'raw ': I420 would be
    // written, and read back, as something else.
    const std::string muxer = impl_->format->oformat->name;
    if (muxer == "mov" || muxer == "mp4" || muxer == "ipod" || muxer == "3gp" ||
        muxer == "3g2" || muxer == "psp" || muxer == "ismv" || muxer == "f4v")
        return -1;
    AVStream *st = avformat_new_stream(impl_->format, nullptr);
    if (!st) return -1;
    AVCodecParameters *par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    // Raw video is told apart by its tag; containers with a tag table need
    // 'I420' set, the others take none.
    const unsigned tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_YUV420P);
    const AVOutputFormat *of = impl_->format->oformat;
    // The tag is used only if the container's own table maps it to raw video; 0 leaves the choice
    // to the muxer.
    par->codec_tag =
        of->codec_tag && av_codec_get_id(of->codec_tag, tag) == AV_CODEC_ID_RAWVIDEO ? tag : 0;
    par->format = AV_PIX_FMT_YUV420P;
    par->width = width;
    par->height = height;
    OutStream out;
    out.stream = st;
    // The inverse of the rate, so that one tick is one frame and a frame number serves as its
    // time: 30000/1001 frames a second gives ticks of 1001/30000 s.
    out.codec_time_base = AVRational{frame_rate.den, frame_rate.num};
    st->time_base = out.codec_time_base;
    st->avg_frame_rate = st->r_frame_rate = AVRational{frame_rate.num, frame_rate.den};
    impl_->streams.push_back(out);
    // The new stream's place in the vector, which Write later uses as index.
    return static_cast<int>(impl_->streams.size()) - 1;
}

int MediaWriter::AddAudio(int sample_rate, int channels, uint64_t channel_mask) {
    if (sample_rate <= 0 || channels <= 0) return -1;
    const AVOutputFormat *of = impl_->format->oformat;
    // A container of sound alone whose sound is no PCM gets it encoded,
    // with the encoder ffmpeg gives it.
    const SoundOnlyOutput *sound_only = SoundOnlyOutputFor(of->name);
    // Only the prefix counts here: any "pcm_" encoder name stays on the raw path below, everything
    // else goes through a SoundEncoder.
    if (sound_only && std::strncmp(sound_only->encoder, "pcm_", 4) != 0)
        return AddEncodedAudio(sound_only->encoder, sample_rate, channels, channel_mask);
    AVStream *st = avformat_new_stream(impl_->format, nullptr);
    if (!st) return -1;
    // The PCM ffmpeg writes into a container of sound alone; elsewhere
    // little-endian PCM where the container takes it, else big-endian.
    const bool big_endian =
        sound_only ? std::strcmp(sound_only->encoder, "pcm_s16be") == 0
                   : avformat_query_codec(of, AV_CODEC_ID_PCM_S16LE, FF_COMPLIANCE_NORMAL) != 1 &&
                         avformat_query_codec(of, AV_CODEC_ID_PCM_S16BE, FF_COMPLIANCE_NORMAL) == 1;
    AVCodecParameters *par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    // If the container confirms neither byte order, this stays little-endian and Begin finds out
    // whether the muxer takes it.
    par->codec_id = big_endian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    par->format = AV_SAMPLE_FMT_S16;
    par->sample_rate = sample_rate;
    // A mask counts only if it names as many speakers as there are channels: 0x3 has two bits and
    // fits 2 channels, but with 6 channels the default layout is taken instead.
    if (channel_mask == 0 || av_popcount64(channel_mask) != channels ||
        av_channel_layout_from_mask(&par->ch_layout, channel_mask) < 0)
        av_channel_layout_default(&par->ch_layout, channels);
    par->bits_per_coded_sample = 16;
    // Bytes of one sample across all channels, 4 for stereo. Write divides by it to get a packet's
    // duration, so it must not be 0.
    par->block_align = channels * 2;
    // Widened before multiplying so that high rates with many channels do not overflow int; 48000
    // Hz stereo gives 1,536,000 bits a second.
    par->bit_rate = static_cast<int64_t>(sample_rate) * channels * 16;
    OutStream out;
    out.stream = st;
    out.codec_time_base = AVRational{1, sample_rate};
    out.big_endian_pcm = big_endian;
    st->time_base = out.codec_time_base;
    impl_->streams.push_back(out);
    return static_cast<int>(impl_->streams.size()) - 1;
}

// The encoder is opened before the stream is made, so one that will not open leaves no stream
// behind in the container, only its reason in add_error.
int MediaWriter::AddEncodedAudio(const std::string &encoder_name, int sample_rate, int channels,
                                 uint64_t channel_mask) {
    AVChannelLayout layout{};
    if (channel_mask == 0 || av_popcount64(channel_mask) != channels ||
        av_channel_layout_from_mask(&layout, channel_mask) < 0)
        av_channel_layout_default(&layout, channels);
    // Has to be known before the encoder opens: containers with this flag want the codec's set-up
    // in their header, not in the packets.
    const bool global_header = (impl_->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    std::string error;
    std::shared_ptr<SoundEncoder> encoder =
        SoundEncoder::Open(encoder_name, sample_rate, layout, global_header, &error);
    av_channel_layout_uninit(&layout);
    if (!encoder) {
        impl_->add_error = error;
        return -1;
    }
    AVStream *st = avformat_new_stream(impl_->format, nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, encoder->Context()) < 0) return -1;
    OutStream out;
    out.stream = st;
    // Taken from the encoder, not from sample_rate, as the encoder may run at another rate.
    out.codec_time_base = encoder->Context()->time_base;
    out.encoder = encoder;
    st->time_base = out.codec_time_base;
    impl_->streams.push_back(out);
    return static_cast<int>(impl_->streams.size()) - 1;
}

const std::string &MediaWriter::AddError() const { return impl_->add_error; }

bool MediaWriter::Begin(std::string *error) {
    // The muxer may change each stream's time_base in this call, which is why Mux rescales.
    if (int r = avformat_write_header(impl_->format, nullptr); r < 0) {
        *error = std::string("the ") + impl_->format->oformat->name +
                 " muxer refuses these streams: " + ErrorText(r);
        return false;
    }
    impl_->header_written = true;
    return true;
}

// The common last step for raw and encoded packets. `pkt` arrives with times in
// out.codec_time_base; frame 3 at 25 frames a second becomes 120 in a container that counts
// milliseconds.
bool MediaWriter::Impl::Mux(const OutStream &out, AVPacket *pkt, std::string *error) {
    pkt->stream_index = out.stream->index;
    av_packet_rescale_ts(pkt, out.codec_time_base, out.stream->time_base);
    // Holds packets back as needed to put the streams in dts order. It takes over the packet's
    // data even when it fails, so callers free only the emptied packet.
    const int r = av_interleaved_write_frame(format, pkt);
    if (r < 0) {
        *error = "writing failed: " + ErrorText(r);
        return false;
    }
    return true;
}

bool MediaWriter::Impl::Write(int stream, const uint8_t *data, size_t size, int64_t pts,
                              std::string *error) {
    if (!header_written || stream < 0 || stream >= static_cast<int>(streams.size())) {
        *error = "write to a stream that does not exist";
        return false;
    }
    const OutStream &out = streams[stream];
    // `pts` is not used on this path. One call may give no packet or several, since the encoder
    // collects whole frames first.
    if (out.encoder) {
        // The encoder counts the samples itself, from the first.
        const int frame_bytes = 2 * out.encoder->Context()->ch_layout.nb_channels;
        return out.encoder->Encode(data, static_cast<int>(size / frame_bytes),
                                   [this, &out](AVPacket *p, std::string *e) { return Mux(out, p, e); },
                                   error);
    }
    AVPacket *pkt = av_packet_alloc();
    // The packet gets a buffer of its own, because the interleaver may keep it after the caller's
    // data is gone.
    if (!pkt || av_new_packet(pkt, static_cast<int>(size)) < 0) {
        av_packet_free(&pkt);
        *error = "out of memory";
        return false;
    }
    if (out.big_endian_pcm) {
        // Swaps the two bytes of each sample: 34 12 becomes 12 34.
        for (size_t i = 0; i + 1 < size; i += 2) {
            pkt->data[i] = data[i + 1];
            pkt->data[i + 1] = data[i];
        }
    } else {
        memcpy(pkt->data, data, size);
    }
    pkt->stream_index = out.stream->index;
    // Raw data is never reordered, so decoding and showing times are the same.
    pkt->pts = pkt->dts = pts;
    // One tick per picture; for sound the number of samples, so 4096 bytes of stereo last 1024
    // ticks.
    pkt->duration = out.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                        ? 1
                        : static_cast<int64_t>(size / out.stream->codecpar->block_align);
    // Each raw packet can be decoded without the ones before it.
    pkt->flags |= AV_PKT_FLAG_KEY;
    const bool ok = Mux(out, pkt, error);
    av_packet_free(&pkt);
    return ok;
}

bool MediaWriter::WriteVideo(int stream, const uint8_t *i420, size_t size, int64_t frame_index,
                             std::string *error) {
    return impl_->Write(stream, i420, size, frame_index, error);
}

bool MediaWriter::WriteAudio(int stream, const uint8_t *s16, size_t size, int64_t first_sample,
                             std::string *error) {
    return impl_->Write(stream, s16, size, first_sample, error);
}

bool MediaWriter::Finish(std::string *error) {
    // A trailer may only follow a header that was written.
    if (!impl_->header_written) {
        *error = "nothing was begun";
        return false;
    }
    // Encoders still hold sound, and their last packets must reach the muxer before the trailer
    // ends the file.
    for (const OutStream &out : impl_->streams) {
        if (out.encoder && !out.encoder->Finish(
                               [this, &out](AVPacket *p, std::string *e) { return impl_->Mux(out, p, e); },
                               error))
            return false;
    }
    int r = av_write_trailer(impl_->format);
    avio_flush(impl_->io);
    // A sink that failed during buffered writes may show only in the AVIO context's error, so that
    // is checked after the flush even if the trailer reported success.
    if (r >= 0 && impl_->io->error < 0) r = impl_->io->error;
    if (r < 0) {
        *error = "finishing failed: " + ErrorText(r);
        return false;
    }
    return true;
}

}  // namespace sysav
