#include "platform/qtml/sound/sound_pcm_output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace qtml {

namespace {

// 24-bit samples are converted as 32-bit ones and then packed.
AVSampleFormat ConvertedFormat(int sampleSize) {
    switch (sampleSize) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    default: return AV_SAMPLE_FMT_S32;
    }
}

// Packs 32-bit samples (the value in their top 24 bits) into 3 bytes each,
// in the machine's byte order.
void PackTo24(std::vector<uint8_t> &pcm, size_t from) {
    size_t out = from;
    for (size_t in = from; in + 4 <= pcm.size(); in += 4, out += 3) {
        int32_t v;
        std::memcpy(&v, pcm.data() + in, 4);
        const uint32_t sample = uint32_t(v) >> 8;
        const uint8_t bytes[3] = {uint8_t(sample), uint8_t(sample >> 8), uint8_t(sample >> 16)};
#if AV_HAVE_BIGENDIAN
        pcm[out] = bytes[2], pcm[out + 1] = bytes[1], pcm[out + 2] = bytes[0];
#else
        pcm[out] = bytes[0], pcm[out + 1] = bytes[1], pcm[out + 2] = bytes[2];
#endif
    }
    pcm.resize(out);
}

}  // namespace

PcmOutput::PcmOutput(int channels, int rate, int sampleSize, int64_t skipFrames,
                     int64_t trimFrames)
    : channels_(channels), rate_(rate), sampleSize_(sampleSize), toSkip_(skipFrames),
      toTrim_(std::max<int64_t>(trimFrames, 0)) {}

PcmOutput::~PcmOutput() {
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_uninit(&outLayout_);
}

bool PcmOutput::Append(const AVFrame &frame, int32_t tag, int32_t skipped) {
    // A stream whose sound changes on the way (a broadcast that goes from
    // stereo to surround, files joined end to end) goes on in the output's
    // layout and rate, as ffmpeg's does: a new resampler takes the new
    // sound, and what the old one still holds is dropped, as ffmpeg drops it.
    if (swr_ && !SameInput(frame)) swr_free(&swr_);
    if (!swr_) {
        if (outLayout_.nb_channels == 0) {
            // Keep the source's channel order when the count stays the same.
            if (frame.ch_layout.nb_channels == channels_ && frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
                av_channel_layout_copy(&outLayout_, &frame.ch_layout);
            else
                av_channel_layout_default(&outLayout_, channels_);
        }
        const int ret = swr_alloc_set_opts2(&swr_, &outLayout_, ConvertedFormat(sampleSize_), rate_,
                                            const_cast<AVChannelLayout *>(&frame.ch_layout),
                                            AVSampleFormat(frame.format), frame.sample_rate,
                                            0, nullptr);
        if (ret < 0 || swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
        av_channel_layout_uninit(&inLayout_);
        if (av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0) return false;
        inFormat_ = frame.format;
        inRate_ = frame.sample_rate;
        if (inRate_ != rate_) asDecoded_ = false;
    }
    const size_t before = (pending_.size() - taken_) / FrameBytes();
    if (!Convert(frame.extended_data, frame.nb_samples)) return false;
    const int64_t added = int64_t((pending_.size() - taken_) / FrameBytes() - before);
    if (added > 0) segments_.push_back({tag, skipped, added, 0});
    return true;
}

bool PcmOutput::SameInput(const AVFrame &frame) const {
    return frame.format == inFormat_ && frame.sample_rate == inRate_ &&
           av_channel_layout_compare(&frame.ch_layout, &inLayout_) == 0;
}

bool PcmOutput::Flush() {
    if (flushed_) return true;
    if (swr_ && !Convert(nullptr, 0)) return false;
    flushed_ = true;
    const size_t frameBytes = FrameBytes();
    const size_t held = (pending_.size() - taken_) / frameBytes;
    int64_t trimmed = std::min<int64_t>(toTrim_, int64_t(held));
    pending_.resize(taken_ + (held - size_t(trimmed)) * frameBytes);
    // The frames trimmed are the last segments' last.
    while (trimmed > 0 && !segments_.empty()) {
        Segment &last = segments_.back();
        const int64_t cut = std::min(trimmed, last.total - last.taken);
        last.total -= cut;
        trimmed -= cut;
        if (last.total == last.taken) segments_.pop_back();
    }
    return true;
}

bool PcmOutput::Convert(const uint8_t *const *input, int inputFrames) {
    const int convertedBytes = channels_ * av_get_bytes_per_sample(ConvertedFormat(sampleSize_));
    const int room = swr_get_out_samples(swr_, inputFrames);
    if (room < 0) return false;
    if (room == 0) return true;
    // Drop what was taken before growing, so the buffer stays small.
    if (taken_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(taken_));
        taken_ = 0;
    }
    const size_t start = pending_.size();
    pending_.resize(start + size_t(room) * convertedBytes);
    uint8_t *dst = pending_.data() + start;
    const int got = swr_convert(swr_, &dst, room, const_cast<const uint8_t **>(input), inputFrames);
    if (got < 0) {
        pending_.resize(start);
        return false;
    }
    size_t keepFrom = start;
    const int64_t drop = std::min<int64_t>(toSkip_, got);  // the priming the edits leave out
    toSkip_ -= drop;
    keepFrom += size_t(drop) * convertedBytes;
    pending_.erase(pending_.begin() + ptrdiff_t(start), pending_.begin() + ptrdiff_t(keepFrom));
    pending_.resize(start + size_t(got - drop) * convertedBytes);
    if (sampleSize_ == 24) PackTo24(pending_, start);
    return true;
}

uint32_t PcmOutput::Take(uint8_t *out, uint32_t frames, std::vector<Piece> *pieces) {
    const size_t frameBytes = FrameBytes();
    size_t available = (pending_.size() - taken_) / frameBytes;
    // The last frames may be the padding trimmed at the end: held back
    // until the end is known.
    if (!flushed_) available -= size_t(std::min<int64_t>(toTrim_, int64_t(available)));
    const size_t n = std::min<size_t>(available, frames);
    if (n == 0) return 0;
    std::memcpy(out, pending_.data() + taken_, n * frameBytes);
    taken_ += n * frameBytes;
    for (int64_t left = int64_t(n); left > 0 && !segments_.empty();) {
        Segment &front = segments_.front();
        const int64_t here = std::min(left, front.total - front.taken);
        if (pieces) pieces->push_back({front.tag, front.skipped, here, front.taken, front.total});
        front.taken += here;
        left -= here;
        if (front.taken == front.total) segments_.pop_front();
    }
    if (Empty()) {
        pending_.clear();
        taken_ = 0;
    }
    return uint32_t(n);
}

}  // namespace qtml
