// Opening a file for MediaReader: its streams described as ffprobe
// describes them, the decoders of the first video and sound opened, and a
// cut at the file's end found from its index.
#include "platform/host/system_ffmpeg/media_reader_state.h"

#include "platform/host/system_ffmpeg/av_util.h"
#include "platform/input_mending/enum_codes.h"
#include "platform/input_mending/movie_header_extent.h"
#include "platform/input_mending/single_file_input.h"

#include <algorithm>
#include <cstring>

namespace sysav {

namespace {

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

}  // namespace sysav
