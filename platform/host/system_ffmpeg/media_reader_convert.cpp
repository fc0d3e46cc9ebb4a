// MediaReader's decoded frames as the host takes them: pictures upright as
// tightly packed I420 in video range, sound as interleaved 16-bit PCM at
// the source's rate, each timed as ffmpeg times it.
#include "platform/host/system_ffmpeg/media_reader_state.h"

#include "platform/host/system_ffmpeg/av_util.h"
#include "platform/input_mending/video_range.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include "picture/I420Picture.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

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

}  // namespace sysav
