#include "platform/host/system_ffmpeg/media_reader.h"

#include "platform/host/system_ffmpeg/av_util.h"
#include "platform/host/system_ffmpeg/sound_frame_clock.h"
#include "platform/input_mending/enum_codes.h"
#include "platform/input_mending/movie_header_extent.h"
#include "platform/input_mending/picture_orientation.h"
#include "platform/input_mending/single_file_input.h"
#include "platform/input_mending/timestamp_jumps.h"
#include "platform/input_mending/video_range.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "picture/I420Picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sysav {

namespace {

// Whether the three planes of `frame` lie one after the other in one of its
// buffers exactly as the host lays out an I420 picture of `width`: then
// `*whole` is where that picture starts.
bool LiesInHostLayout(const AVFrame &frame, const I420Picture &layout, int width,
                      const uint8_t **whole) {
    const uint8_t *y = frame.data[0];
    if (!y || !frame.buf[0] || frame.buf[1] || frame.linesize[0] != width ||
        frame.linesize[1] != layout.chromaWidth || frame.linesize[2] != layout.chromaWidth ||
        frame.data[1] != y + layout.uOffset() || frame.data[2] != y + layout.vOffset())
        return false;
    const uint8_t *start = frame.buf[0]->data;
    const uint8_t *end = start + frame.buf[0]->size;
    if (y < start || end - y < layout.total()) return false;
    *whole = y;
    return true;
}

struct Decoder {
    int file_stream = -1;  // index in the AVFormatContext
    AVCodecContext *ctx = nullptr;
    bool finished = false;
    bool skipped = false;
    // Video: scaler into I420 when the decoder gives another layout.
    SwsContext *scaler = nullptr;
    // Video: how the display matrix turns the pictures, as ffmpeg turns them.
    avinput::Orientation orientation = avinput::Orientation::Upright;
    // Audio: converter into interleaved 16-bit at the source's rate.
    SwrContext *resampler = nullptr;
    // Audio: each block is timed as ffmpeg times it; one without a time of
    // its own follows on from the sound before it, which ends here (samples
    // on the stream's time line).
    SoundFrameClock clock;
    int64_t sound_end = AV_NOPTS_VALUE;
    int64_t last_video_pts_us = AV_NOPTS_VALUE;
    // Audio: after a seek, until the sound reaches the time sought. The
    // first packets there may be the remains of one cut by the seek.
    bool settling = false;
    int failures_in_a_row = 0;  // decoding errors since the last frame
    // The file's first video or first sound stream: read again after a
    // seek when skipped (see Seek).
    bool read_after_seek = false;
};

// Decoding errors in a row after which a decoder is taken to be unable to go
// on and its stream ends there. One damaged packet gives one error; the cap
// only stops a decoder that fails on everything.
constexpr int kMaxFailuresInARow = 256;

std::string TagValue(AVDictionary *metadata, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const AVDictionaryEntry *e = av_dict_get(metadata, key, nullptr, 0);
        if (e && e->value) return e->value;
    }
    return {};
}

// Whether the stream's decoder opens with the stream's configuration.
bool DecoderOpens(const AVCodecParameters *par) {
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    const bool opens = ctx && avcodec_parameters_to_context(ctx, par) >= 0 &&
                       avcodec_open2(ctx, codec, nullptr) >= 0;
    avcodec_free_context(&ctx);
    return opens;
}

// True when the stream's sample index points past the end of the file (it
// was cut short), with the earliest time of the samples that are not there,
// in the stream's time base.
bool IndexPastEnd(AVFormatContext *fmt, const AVStream *st, int64_t *first_missing) {
    const int64_t size = fmt->pb ? avio_size(fmt->pb) : -1;
    if (size <= 0) return false;
    const int count = avformat_index_get_entries_count(st);
    bool past = false;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry *e = avformat_index_get_entry(const_cast<AVStream *>(st), i);
        if (!e || e->pos + e->size <= size) continue;
        if (!past || e->timestamp < *first_missing) *first_missing = e->timestamp;
        past = true;
    }
    return past;
}

}  // namespace

struct MediaReader::Impl {
    AVFormatContext *format = nullptr;
    std::vector<StreamInfo> streams;
    std::vector<Decoder> decoders;  // parallel to `streams`
    Tags tags;
    int64_t duration_us = 0;
    int64_t start_us = 0;
    int64_t sought_us = 0;  // the time of the last seek, as the samples' times count
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *scaled = nullptr;  // pictures converted to I420
    AVFrame *lent = nullptr;    // the picture a sample points into, until the next read
    std::vector<uint8_t> buffer;   // sound
    std::vector<uint8_t> picture;  // I420
    // Times that jump in MPEG streams, mended as ffmpeg mends them.
    std::unique_ptr<avinput::TimestampJumps> jumps;
    int active = -1;  // decoder that may still have frames to give
    bool at_eof = false;
    // The file ends before samples its index lists; those before cut_at_us
    // are all there.
    bool cut = false;
    int64_t cut_at_us = 0;
    int64_t missing_left = 0;  // samples the index lists that may be passed over

    ~Impl() {
        for (Decoder &d : decoders) {
            avcodec_free_context(&d.ctx);
            sws_freeContext(d.scaler);
            swr_free(&d.resampler);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&scaled);
        av_frame_free(&lent);
        avformat_close_input(&format);
    }

    bool begun = false;        // the streams to decode are settled
    std::string begin_error;   // why they cannot be decoded

    void Describe(int file_stream);
    bool OpenDecoder(int which, std::string *error);
    bool Begin(std::string *error);
    // Whether the file ends before samples the index lists for these
    // streams, and up to when their samples are all there.
    void NoteCut(const std::vector<int> &which);
    Result Convert(int which, Sample *sample, std::string *error);
    Result ConvertVideo(int which, Sample *sample, std::string *error);
    // Times the picture of `frame` and hands over `data` as its sample.
    void FinishVideoSample(int which, const uint8_t *data, size_t size, Sample *sample);
    Result ConvertAudio(int which, Sample *sample, std::string *error);
    int64_t FrameTimeUs(const Decoder &d) const;

    // Counts a decoding error of decoder `which`: true while it may go on,
    // false once it has failed too often in a row, its stream ending there.
    bool CountFailure(int which) {
        Decoder &d = decoders[which];
        if (++d.failures_in_a_row <= kMaxFailuresInARow) return true;
        d.skipped = d.finished = true;
        return false;
    }
};

void MediaReader::Impl::Describe(int file_stream) {
    AVStream *st = format->streams[file_stream];
    StreamInfo info;
    Decoder d;
    d.file_stream = file_stream;
    // ffprobe shows the ids of the formats whose ids are the file's own.
    info.has_id = (format->iformat->flags & AVFMT_SHOW_IDS) != 0;
    info.id = info.has_id ? st->id : 0;
    if (st->codecpar->codec_id != AV_CODEC_ID_NONE) {
        info.codec_name = avcodec_get_name(st->codecpar->codec_id);
    } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
               st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // A format the system FFmpeg does not know: named by its tag.
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, st->codecpar->codec_tag);
        info.codec_name = tag;
        info.unknown_codec_tag = st->codecpar->codec_tag;
    }
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        info.kind = StreamKind::Video;
        info.attached_pic = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        info.width = st->codecpar->width;
        info.height = st->codecpar->height;
        AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0
                              ? st->avg_frame_rate
                              : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) info.frame_rate = {rate.num, rate.den};
        // The rate ffmpeg makes constant-rate outputs at.
        const AVRational base = av_guess_frame_rate(format, st, nullptr);
        if (base.num > 0 && base.den > 0) info.base_rate = {base.num, base.den};
        else info.base_rate = info.frame_rate;
        const AVRational aspect = av_guess_sample_aspect_ratio(nullptr, st, nullptr);
        if (aspect.num > 0 && aspect.den > 0) info.pixel_aspect = {aspect.num, aspect.den};
        info.chroma_location = avinput::EnumCode(st->codecpar->chroma_location);
        info.color_primaries = avinput::EnumCode(st->codecpar->color_primaries);
        info.color_trc = avinput::EnumCode(st->codecpar->color_trc);
        info.colorspace = avinput::EnumCode(st->codecpar->color_space);
        size_t matrixSize = 0;
        const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
        d.orientation = avinput::OrientationOf(reinterpret_cast<const int32_t *>(matrix));
        if (matrix && matrixSize >= sizeof info.display_matrix)
            memcpy(info.display_matrix, matrix, sizeof info.display_matrix);
        if (avinput::Sideways(d.orientation)) std::swap(info.width, info.height);
        if (info.attached_pic) info.not_read = "cover art";
        else if (info.width <= 0 || info.height <= 0) info.not_read = "no picture size";
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        info.kind = StreamKind::Audio;
        info.sample_rate = st->codecpar->sample_rate;
        info.channels = st->codecpar->ch_layout.nb_channels;
        if (st->codecpar->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            info.channel_mask = st->codecpar->ch_layout.u.mask;
        if (info.sample_rate <= 0 || info.channels <= 0) info.not_read = "no sample rate or channels";
        break;
    case AVMEDIA_TYPE_SUBTITLE: info.kind = StreamKind::Subtitle; break;
    case AVMEDIA_TYPE_ATTACHMENT: info.kind = StreamKind::Attachment; break;
    default: info.kind = StreamKind::Data; break;
    }
    if (info.kind != StreamKind::Video && info.kind != StreamKind::Audio) {
        info.not_read = "only pictures and sound are read";
    } else if (!avcodec_find_decoder(st->codecpar->codec_id)) {
        // Described, but never decoded; whoever needs its samples finds out.
        info.decodable = false;
        if (info.not_read.empty())
            info.not_read = st->codecpar->codec_id == AV_CODEC_ID_NONE ? "no decoder for '" + info.codec_name + "'"
                                                                       : "no decoder for " + info.codec_name;
    } else if (info.not_read.empty() && !DecoderOpens(st->codecpar)) {
        // A decoder that refuses the stream's configuration (AAC of an
        // object type it lacks) reads it no better than none.
        info.not_read = "its " + std::string(avcodec_find_decoder(st->codecpar->codec_id)->name) +
                        " decoder does not take it";
    }
    info.decodable = info.decodable && info.not_read.empty();
    if (!info.decodable) d.skipped = d.finished = true;
    streams.push_back(info);
    decoders.push_back(d);
}

void MediaReader::Impl::NoteCut(const std::vector<int> &which) {
    cut = false;
    cut_at_us = missing_left = 0;
    const int64_t file_start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    for (int i : which) {
        const AVStream *st = format->streams[decoders[size_t(i)].file_stream];
        int64_t missing = 0;
        if (!IndexPastEnd(format, st, &missing)) continue;
        const int64_t at_us =
            std::max<int64_t>(av_rescale_q(missing, st->time_base, AVRational{1, 1000000}) - file_start, 0);
        cut_at_us = cut ? std::min(cut_at_us, at_us) : at_us;
        cut = true;
    }
    if (cut)
        for (unsigned i = 0; i < format->nb_streams; ++i)
            missing_left += avformat_index_get_entries_count(format->streams[i]);
}

bool MediaReader::Impl::OpenDecoder(int which, std::string *error) {
    Decoder &d = decoders[which];
    const AVStream *st = format->streams[d.file_stream];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    d.ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!d.ctx || avcodec_parameters_to_context(d.ctx, st->codecpar) < 0) {
        avcodec_free_context(&d.ctx);
        *error = "out of memory";
        return false;
    }
    d.ctx->pkt_timebase = st->time_base;
    d.ctx->thread_count = 0;  // as many as the machine has
    if (int r = avcodec_open2(d.ctx, codec, nullptr); r < 0) {
        avcodec_free_context(&d.ctx);
        *error = std::string("cannot open the ") + codec->name + " decoder: " + ErrorText(r);
        return false;
    }
    return true;
}

// Of the streams not skipped, the first video and the first sound that can
// be read are decoded; the demuxer skips every other stream, as ffmpeg has
// it skip the streams it does not use: a damaged block of one of them then
// costs nothing.
bool MediaReader::Impl::Begin(std::string *error) {
    if (begun) return begin_error.empty() ? true : (*error = begin_error, false);
    begun = true;
    int video = -1, audio = -1;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (decoders[i].skipped) continue;
        int &first = streams[i].kind == StreamKind::Video ? video : audio;
        if (first < 0) first = static_cast<int>(i);
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        if (static_cast<int>(i) == video || static_cast<int>(i) == audio) continue;
        decoders[i].skipped = decoders[i].finished = true;
        format->streams[decoders[i].file_stream]->discard = AVDISCARD_ALL;
    }
    std::vector<int> read;
    for (int which : {video, audio}) {
        if (which < 0) continue;
        read.push_back(which);
        if (!OpenDecoder(which, &begin_error)) break;
    }
    NoteCut(read);
    if (!begin_error.empty()) *error = begin_error;
    return begin_error.empty();
}

std::unique_ptr<MediaReader> MediaReader::Open(const std::string &path, std::string *error) {
    QuietLogs();
    auto impl = std::make_unique<Impl>();
    static const char kHeaderCut[] = "the file is cut short (its movie header runs past its end)";
    if (int r = avinput::OpenSingleFile(&impl->format, path); r < 0) {
        // Formats that would open other inputs are refused as not on the list.
        *error = avinput::MovieHeaderRunsPastEnd(path) ? kHeaderCut
                 : r == AVERROR(EINVAL) || r == AVERROR_INVALIDDATA
                     ? "not a media file this tool reads"
                     : ErrorText(r);
        return nullptr;
    }
    if (avinput::MovieHeaderRunsPastEnd(impl->format)) {
        *error = kHeaderCut;
        return nullptr;
    }
    if (int r = avformat_find_stream_info(impl->format, nullptr); r < 0) {
        *error = ErrorText(r);
        return nullptr;
    }
    AVFormatContext *fmt = impl->format;
    // Every stream is described, also in a file with nothing to read: the
    // host lists what is there and says that nothing can be read.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) impl->Describe(static_cast<int>(i));
    bool video_seen = false, audio_seen = false;
    for (size_t i = 0; i < impl->streams.size(); ++i) {
        const StreamInfo &info = impl->streams[i];
        bool &seen = info.kind == StreamKind::Video ? video_seen : audio_seen;
        if ((info.kind == StreamKind::Video && !info.attached_pic) || info.kind == StreamKind::Audio) {
            impl->decoders[i].read_after_seek = !seen;
            seen = true;
        }
    }
    // A file cut short is read up to its end, as ffmpeg reads it: how much
    // of its pictures and sound is there (the streams read say it again).
    std::vector<int> readable;
    for (size_t i = 0; i < impl->streams.size(); ++i)
        if (!impl->decoders[i].skipped) readable.push_back(static_cast<int>(i));
    impl->NoteCut(readable);

    impl->start_us = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    for (size_t i = 0; i < impl->streams.size(); ++i) {
        const AVStream *st = fmt->streams[impl->decoders[i].file_stream];
        if (st->start_time == AV_NOPTS_VALUE) continue;
        impl->streams[i].has_start = true;
        impl->streams[i].start_us =
            av_rescale_q(st->start_time, st->time_base, AVRational{1, 1000000}) - impl->start_us;
    }
    impl->duration_us = fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0 ? fmt->duration : 0;
    AVDictionary *md = fmt->metadata;
    impl->tags.title = TagValue(md, {"title"});
    impl->tags.author = TagValue(md, {"artist", "author"});
    impl->tags.album = TagValue(md, {"album"});
    impl->tags.genre = TagValue(md, {"genre"});
    impl->tags.comment = TagValue(md, {"comment", "description"});

    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    impl->scaled = av_frame_alloc();
    impl->lent = av_frame_alloc();
    if (!impl->packet || !impl->frame || !impl->scaled || !impl->lent) {
        *error = "out of memory";
        return nullptr;
    }
    return std::unique_ptr<MediaReader>(new MediaReader(std::move(impl)));
}

MediaReader::MediaReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaReader::~MediaReader() = default;

const std::vector<StreamInfo> &MediaReader::Streams() const { return impl_->streams; }
int64_t MediaReader::DurationUs() const { return impl_->duration_us; }
const Tags &MediaReader::FileTags() const { return impl_->tags; }
bool MediaReader::IsQuickTimeMovie() const {
    return std::string(impl_->format->iformat->name).rfind("mov,", 0) == 0;
}

int64_t MediaReader::Impl::FrameTimeUs(const Decoder &d) const {
    const int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    const AVRational tb = format->streams[d.file_stream]->time_base;
    return av_rescale_q(ts, tb, AVRational{1, 1000000}) - start_us;
}

MediaReader::Result MediaReader::Impl::ConvertVideo(int which, Sample *sample, std::string *error) {
    Decoder &d = decoders[which];
    const StreamInfo &info = streams[which];
    const I420Picture layout = I420PictureOf(info.width, info.height);
    const AVFrame *source = frame;
    // The picture as decoded, before it is turned upright.
    const bool sideways = avinput::Sideways(d.orientation);
    const int stored_w = sideways ? info.height : info.width;
    const int stored_h = sideways ? info.width : info.height;
    // Full-range pictures (a y4m marked so, yuvj H.264) are brought to video
    // range like every other.
    if (!avinput::IsVideoRange420(*frame) || frame->width != stored_w ||
        frame->height != stored_h) {
        d.scaler = sws_getCachedContext(d.scaler, frame->width, frame->height,
                                        avinput::ScalerSourceFormat(*frame), stored_w,
                                        stored_h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
        av_frame_unref(scaled);
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = stored_w;
        scaled->height = stored_h;
        if (!d.scaler || av_frame_get_buffer(scaled, 0) < 0) {
            *error = "cannot convert the pictures to I420";
            return Result::Error;
        }
        avinput::SetVideoRangeOutput(d.scaler, *frame);
        sws_scale(d.scaler, frame->data, frame->linesize, 0, frame->height, scaled->data,
                  scaled->linesize);
        source = scaled;
    }
    // A decoded picture already in the host's layout (a raw picture read
    // from a y4m file) is handed over as it lies in the frame, which stays
    // untouched until the next read: no copy, and no buffer of its own.
    const uint8_t *whole = nullptr;
    if (source == frame && d.orientation == avinput::Orientation::Upright &&
        LiesInHostLayout(*frame, layout, info.width, &whole)) {
        FinishVideoSample(which, whole, static_cast<size_t>(layout.total()), sample);
        av_frame_move_ref(lent, frame);
        return Result::Sample;
    }
    picture.resize(static_cast<size_t>(layout.total()));
    // The host's I420 layout, odd sizes as FFmpeg's: the decoder's planes as
    // they are.
    const int w = info.width, h = info.height;
    const int cw = layout.chromaWidth, ch = layout.chromaHeight;
    uint8_t *y = picture.data();
    uint8_t *u = y + layout.uOffset();
    uint8_t *v = y + layout.vOffset();
    if (d.orientation == avinput::Orientation::Upright) {
        av_image_copy_plane(y, w, source->data[0], source->linesize[0], w, h);
        av_image_copy_plane(u, cw, source->data[1], source->linesize[1], cw, ch);
        av_image_copy_plane(v, cw, source->data[2], source->linesize[2], cw, ch);
    } else {
        // Chroma is turned at the stored picture's chroma size, its sides
        // exchanged when it turns sideways.
        avinput::OrientPlane(source->data[0], source->linesize[0], stored_w, stored_h, y, w,
                             d.orientation);
        const int stored_cw = sideways ? ch : cw, stored_ch = sideways ? cw : ch;
        avinput::OrientPlane(source->data[1], source->linesize[1], stored_cw, stored_ch, u, cw,
                             d.orientation);
        avinput::OrientPlane(source->data[2], source->linesize[2], stored_cw, stored_ch, v, cw,
                             d.orientation);
    }
    FinishVideoSample(which, picture.data(), picture.size(), sample);
    return Result::Sample;
}

void MediaReader::Impl::FinishVideoSample(int which, const uint8_t *data, size_t size,
                                          Sample *sample) {
    Decoder &d = decoders[which];
    const StreamInfo &info = streams[which];
    const AVRational tb = format->streams[d.file_stream]->time_base;
    int64_t duration = frame->pkt_duration > 0
                           ? av_rescale_q(frame->pkt_duration, tb, AVRational{1, 1000000})
                           : 0;
    // A picture of no known length lasts one frame of the base rate.
    if (duration <= 0 && info.base_rate.num > 0)
        duration = av_rescale(1000000, info.base_rate.den, info.base_rate.num);
    int64_t pts = FrameTimeUs(d);
    if (pts == AV_NOPTS_VALUE)
        pts = d.last_video_pts_us == AV_NOPTS_VALUE ? 0 : d.last_video_pts_us + duration;
    d.last_video_pts_us = pts;

    sample->stream = which;
    sample->pts_us = pts;
    sample->duration_us = duration;
    sample->data = data;
    sample->size = size;
}

MediaReader::Result MediaReader::Impl::ConvertAudio(int which, Sample *sample, std::string *error) {
    Decoder &d = decoders[which];
    const StreamInfo &info = streams[which];
    const AVRational tb = format->streams[d.file_stream]->time_base;
    int64_t start = 0;
    if (!d.clock.FrameStart(*frame, tb, &start)) start = d.sound_end == AV_NOPTS_VALUE ? 0 : d.sound_end;
    if (d.settling) {
        const int64_t own_us = FrameTimeUs(d);
        const int64_t end_us = own_us == AV_NOPTS_VALUE || frame->sample_rate <= 0
                                   ? AV_NOPTS_VALUE
                                   : own_us + av_rescale(frame->nb_samples, 1000000, frame->sample_rate);
        if (end_us != AV_NOPTS_VALUE && end_us <= sought_us) {
            // Sound before the time sought, which the caller leaves out: a
            // seek into the middle of a packet (MPEG program streams) gives
            // what the decoder makes of its remains, of any rate or length.
            // Such blocks are dropped.
            if (frame->ch_layout.nb_channels != info.channels ||
                frame->sample_rate != info.sample_rate) {
                sample->size = 0;
                return Result::Sample;
            }
        } else {
            d.settling = false;
        }
    }
    if (frame->ch_layout.nb_channels != info.channels || frame->sample_rate != info.sample_rate) {
        *error = "the sound changes its rate or channels midway";
        return Result::Error;
    }
    if (!d.resampler) {
        if (swr_alloc_set_opts2(&d.resampler, &frame->ch_layout, AV_SAMPLE_FMT_S16,
                                frame->sample_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(d.resampler) < 0) {
            *error = "cannot convert the sound to 16-bit PCM";
            return Result::Error;
        }
    }
    const int capacity = swr_get_out_samples(d.resampler, frame->nb_samples);
    buffer.resize(static_cast<size_t>(capacity) * info.channels * 2);
    uint8_t *out[1] = {buffer.data()};
    const int got = swr_convert(d.resampler, out, capacity,
                                const_cast<const uint8_t **>(frame->extended_data),
                                frame->nb_samples);
    if (got < 0) {
        *error = "cannot convert the sound to 16-bit PCM";
        return Result::Error;
    }
    d.sound_end = start + got;
    sample->stream = which;
    sample->pts_us = av_rescale(start, 1000000, info.sample_rate) - start_us;
    sample->duration_us = av_rescale(start + got, 1000000, info.sample_rate) - start_us - sample->pts_us;
    sample->data = buffer.data();
    sample->size = static_cast<size_t>(got) * info.channels * 2;
    return Result::Sample;
}

MediaReader::Result MediaReader::Impl::Convert(int which, Sample *sample, std::string *error) {
    const Result r = streams[which].kind == StreamKind::Video ? ConvertVideo(which, sample, error)
                                                              : ConvertAudio(which, sample, error);
    av_frame_unref(frame);
    return r;
}

void MediaReader::SwapPictureBuffer(std::vector<uint8_t> *other) { impl_->picture.swap(*other); }

void MediaReader::Skip(int stream) {
    if (stream < 0 || stream >= static_cast<int>(impl_->decoders.size())) return;
    impl_->decoders[stream].skipped = true;
    impl_->decoders[stream].finished = true;  // nothing to drain at the end
    impl_->format->streams[impl_->decoders[stream].file_stream]->discard = AVDISCARD_ALL;
}

namespace {

// Formats that seek by decoding time (MPEG transport and program streams)
// land after the key frame whose pictures are shown at the time asked for
// when pictures are reordered; ffmpeg asks for 3/23 s earlier there, and so
// does this reader, so that the same key frame is found.
int64_t SeekTargetUs(const AVFormatContext *format, int64_t target_us) {
    if (format->iformat->flags & AVFMT_SEEK_TO_PTS) return target_us;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->video_delay > 0) return target_us - 3 * 1000000 / 23;
    }
    return target_us;
}

}  // namespace

bool MediaReader::Seek(int64_t time_us) {
    Impl &m = *impl_;
    std::string unused;
    if (!m.Begin(&unused)) return false;
    if (time_us < 0) time_us = 0;
    if (m.duration_us > 0 && time_us >= m.duration_us) return false;
    // With streams discarded, a seek in Matroska gave up to a block less
    // sound than ffmpeg's: from a seek on, the streams left out are read
    // (and dropped) again.
    for (const Decoder &d : m.decoders)
        if (d.skipped && d.read_after_seek) m.format->streams[d.file_stream]->discard = AVDISCARD_DEFAULT;
    const int64_t target_us = time_us + m.start_us;
    if (av_seek_frame(m.format, -1, SeekTargetUs(m.format, target_us), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m.format, -1, target_us, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    m.jumps.reset();  // the times from here on are the file's own
    for (size_t i = 0; i < m.decoders.size(); ++i) {
        Decoder &d = m.decoders[i];
        if (d.ctx) avcodec_flush_buffers(d.ctx);
        // The sound's clock restarts from the first block after the seek.
        swr_free(&d.resampler);
        d.clock.Restart();
        d.sound_end = AV_NOPTS_VALUE;
        d.last_video_pts_us = AV_NOPTS_VALUE;
        d.settling = m.streams[i].kind == StreamKind::Audio;
        d.finished = d.skipped;
    }
    m.sought_us = time_us;
    av_frame_unref(m.frame);
    av_frame_unref(m.lent);
    m.active = -1;
    m.at_eof = false;
    return true;
}

bool MediaReader::CutShort(int64_t *at_us) const {
    if (impl_->cut && at_us) *at_us = impl_->cut_at_us;
    return impl_->cut;
}

MediaReader::Result MediaReader::Next(Sample *sample, std::string *error) {
    Impl &m = *impl_;
    if (!m.Begin(error)) return Result::Error;
    av_frame_unref(m.lent);  // the sample before is let go
    for (;;) {
        if (m.active >= 0) {
            Decoder &d = m.decoders[m.active];
            const int r = avcodec_receive_frame(d.ctx, m.frame);
            if (r == 0) {
                d.failures_in_a_row = 0;
                const Result result = m.Convert(m.active, sample, error);
                if (result == Result::Sample && sample->size == 0) continue;
                return result;
            }
            if (r == AVERROR_EOF) {
                d.finished = true;
            } else if (r != AVERROR(EAGAIN)) {
                // A damaged packet costs its own frame, not the rest: ffmpeg
                // goes on receiving frames and sending packets after an
                // error, also while the decoder drains at the end.
                if (m.CountFailure(m.active)) continue;
            }
            m.active = -1;
        }
        if (m.at_eof) {
            // Drain the decoders one after the other.
            for (size_t i = 0; i < m.decoders.size() && m.active < 0; ++i) {
                if (m.decoders[i].finished) continue;
                avcodec_send_packet(m.decoders[i].ctx, nullptr);
                m.active = static_cast<int>(i);
            }
            if (m.active < 0) return m.cut ? Result::CutShort : Result::End;
            continue;
        }
        const int r = av_read_frame(m.format, m.packet);
        if (r == AVERROR_EOF) {
            m.at_eof = true;
            continue;
        }
        // In a file cut short, each sample past its end is one the demuxer
        // cannot give; it goes on with the next, as ffmpeg does, until the
        // index is through.
        if (r == AVERROR_INVALIDDATA && m.cut && m.missing_left > 0) {
            --m.missing_left;
            continue;
        }
        if (r < 0) {
            *error = "reading failed: " + ErrorText(r);
            return Result::Error;
        }
        int which = -1;
        for (size_t i = 0; i < m.decoders.size(); ++i)
            if (m.decoders[i].file_stream == m.packet->stream_index && !m.decoders[i].skipped)
                which = static_cast<int>(i);
        if (which >= 0) {
            if (!m.jumps) m.jumps = std::make_unique<avinput::TimestampJumps>(m.format);
            m.jumps->Mend(m.packet);
            const int sent = avcodec_send_packet(m.decoders[which].ctx, m.packet);
            if (sent >= 0) m.decoders[which].clock.PacketSent(*m.packet);
            // A packet the decoder refuses is lost like a damaged one; the
            // frames it holds already are still received.
            if (sent < 0 && sent != AVERROR(EAGAIN)) m.CountFailure(which);
            m.active = which;
        }
        av_packet_unref(m.packet);
    }
}

}  // namespace sysav
