#include "platform/qtml/playback/frame_decoder.h"
#include "platform/qtml/codec_threads.h"
#include "platform/qtml/extraction_counts.h"
#include "platform/qtml/playback/decode_ahead.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

#include <algorithm>
#include <cstring>

namespace qtml {
namespace {

// Decoding errors in a row after which the decoder is taken to be unable to
// go on. One damaged packet gives one error; the cap only ends a decoder
// that fails on everything.
constexpr int kMaxFailuresInARow = 256;

}  // namespace

namespace {

// A decoder context for the media's pictures, not yet opened; null with
// `err` set when there is no decoder or its parameters do not fit.
AVCodecContext *NewDecoderContext(const FileMedia &media, OSErr *err) {
    const AVCodec *codec = media.codecpar ? avcodec_find_decoder(media.codecpar->codec_id) : nullptr;
    if (!codec) {
        *err = noCodecErr;
        return nullptr;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        *err = memFullErr;
        return nullptr;
    }
    if (avcodec_parameters_to_context(ctx, media.codecpar) < 0) {
        avcodec_free_context(&ctx);
        *err = badImageDescription;
        return nullptr;
    }
    // Raw pictures whose format code libavcodec does not know were given
    // their pixel format when the movie was made; the code would override it.
    if (media.codecpar->codec_id == AV_CODEC_ID_RAWVIDEO && media.codecpar->format >= 0) ctx->codec_tag = 0;
    return ctx;
}

}  // namespace

bool FrameDecoderOpens(const FileMedia &media) {
    OSErr err = noErr;
    AVCodecContext *ctx = NewDecoderContext(media, &err);
    const bool opens = ctx && avcodec_open2(ctx, ctx->codec, nullptr) >= 0;
    avcodec_free_context(&ctx);
    return opens;
}

std::unique_ptr<FrameDecoder> FrameDecoder::Create(const FileMedia &media, OSErr *err) {
    AVCodecContext *ctx = NewDecoderContext(media, err);
    if (!ctx) return nullptr;
    const AVCodec *codec = ctx->codec;
    ctx->thread_count = DecoderThreads(int64_t(ctx->width) * ctx->height);
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        *err = codecErr;
        return nullptr;
    }
    *err = noErr;
    NoteVideoDecoderMade();
    return std::unique_ptr<FrameDecoder>(new FrameDecoder(media, ctx));
}

FrameDecoder::FrameDecoder(const FileMedia &media, AVCodecContext *ctx)
    : media_(media), ctx_(ctx),
      ahead_(OwnThreadsAllowed() && int64_t(ctx->width) * ctx->height >= kDecodeAheadFromPixels
                 ? std::make_unique<DecodeAhead>(ctx, kFramesAhead, kPacketsAhead)
                 : nullptr),
      packet_(av_packet_alloc()), current_(av_frame_alloc()), pending_(av_frame_alloc()) {}

FrameDecoder::~FrameDecoder() {
    ahead_.reset();  // its thread uses the decoder
    av_frame_free(&current_);
    av_frame_free(&pending_);
    av_packet_free(&packet_);
    avcodec_free_context(&ctx_);
}

int FrameDecoder::SendPacket(AVPacket *packet) {
    return ahead_ ? ahead_->Send(packet) : avcodec_send_packet(ctx_, packet);
}

int FrameDecoder::ReceiveFrame(AVFrame *frame) {
    return ahead_ ? ahead_->Receive(frame) : avcodec_receive_frame(ctx_, frame);
}

void FrameDecoder::FlushDecoder() {
    if (ahead_) ahead_->Flush();
    else avcodec_flush_buffers(ctx_);
}

void FrameDecoder::Restart(size_t keyIndex) {
    FlushDecoder();
    av_frame_unref(current_);
    av_frame_unref(pending_);
    hasCurrent_ = hasPending_ = false;
    nextToSend_ = keyIndex;
    flushed_ = ended_ = false;
    readError_ = noErr;
    unmatchedErrors_ = 0;
    failuresInARow_ = 0;
    lastOrderedTime_ = keyIndex > 0 ? media_.samples[keyIndex - 1].displayTime : INT64_MIN;
}

// The display time of a picture of a media whose pictures the decoder alone
// puts in order. Sent without display times, each picture comes stamped with
// the decode time of the sample whose decoding gave it out, the decoder's
// delay of samples after the one shown at its time (ffmpeg shows it there,
// that much late); those given out at the end come unstamped, one frame
// after another.
int64_t FrameDecoder::TimeInDisplayOrder(int64_t stamp) {
    const auto &samples = media_.samples;
    const int64_t delay = media_.codecpar ? std::max(media_.codecpar->video_delay, 0) : 0;
    int64_t time = INT64_MIN;
    if (stamp != AV_NOPTS_VALUE) {
        auto at = std::lower_bound(samples.begin(), samples.end(), stamp,
                                   [](const SampleEntry &e, int64_t t) { return e.mediaTime < t; });
        const int64_t index = int64_t(at - samples.begin());
        if (at != samples.end() && at->mediaTime == stamp && index >= delay)
            time = samples[size_t(index - delay)].displayTime;
    }
    if (time == INT64_MIN || time <= lastOrderedTime_) {
        // The one after the last picture given.
        const auto next = std::upper_bound(samples.begin(), samples.end(), lastOrderedTime_,
                                           [](int64_t t, const SampleEntry &e) { return t < e.displayTime; });
        time = next != samples.end() ? next->displayTime
                                     : lastOrderedTime_ + std::max<int32_t>(samples.back().duration, 1);
    }
    lastOrderedTime_ = time;
    return time;
}

bool FrameDecoder::SendNext() {
    const auto &samples = media_.samples;
    while (nextToSend_ < samples.size()) {
        const SampleEntry &s = samples[nextToSend_++];
        av_packet_unref(packet_);
        const OSErr err = media_.source ? media_.source->Packet(nextToSend_ - 1, packet_) : OSErr(ioErr);
        if (err != noErr) {
            // A sample that cannot be read ends the pictures here: the frames
            // already sent are drained, and a later one is an error.
            av_packet_unref(packet_);
            readError_ = err;
            nextToSend_ = samples.size();
            break;
        }
        packet_->pts = media_.timedByDecoder ? AV_NOPTS_VALUE : s.displayTime;
        packet_->dts = s.mediaTime;
        packet_->duration = s.duration;
        if (s.sync) packet_->flags |= AV_PKT_FLAG_KEY;
        if (s.discarded) packet_->flags |= AV_PKT_FLAG_DISCARD;
        // Every packet brings the colour table, so that decoding from any
        // key frame, after any restart, has it.
        if (!media_.palette.empty()) {
            uint8_t *palette = av_packet_new_side_data(packet_, AV_PKT_DATA_PALETTE, media_.palette.size());
            if (palette) std::memcpy(palette, media_.palette.data(), media_.palette.size());
        }
        const int ret = SendPacket(packet_);
        if (ret >= 0 || ret == AVERROR(EAGAIN)) {
            if (ret == AVERROR(EAGAIN)) --nextToSend_;  // resend after receiving
            return true;
        }
        // A packet the decoder refuses is dropped; go on with the next one.
        ++unmatchedErrors_;
    }
    if (!flushed_) {
        flushed_ = true;
        SendPacket(nullptr);
        return true;
    }
    return false;
}

bool FrameDecoder::DecodeNext() {
    while (!ended_) {
        const int ret = ReceiveFrame(pending_);
        if (ret >= 0) {
            if (media_.timedByDecoder)
                pending_->best_effort_timestamp = TimeInDisplayOrder(pending_->best_effort_timestamp);
            hasPending_ = true;
            failuresInARow_ = 0;
            return true;
        }
        if (ret == AVERROR_EOF) break;
        if (ret != AVERROR(EAGAIN)) {
            // A damaged packet costs its own picture, not the rest: ffmpeg
            // goes on sending packets and receiving frames after an error,
            // and so does this, also while the decoder drains at the end.
            ++unmatchedErrors_;
            if (++failuresInARow_ > kMaxFailuresInARow) break;
            if (flushed_) continue;
        }
        if (!SendNext()) break;
    }
    ended_ = true;
    return false;
}

const AVFrame *FrameDecoder::FrameFor(int32_t sampleIndex) {
    const auto &samples = media_.samples;
    if (sampleIndex < 0 || size_t(sampleIndex) >= samples.size()) return nullptr;
    const int64_t target = samples[size_t(sampleIndex)].displayTime;

    // The key frame from which decoding reaches the target.
    size_t key = size_t(sampleIndex);
    while (key > 0 && !samples[key].sync) --key;
    // A frame shown before its key frame (an open group of pictures) needs
    // the group before it.
    while (key > 0 && samples[key].displayTime > target) {
        --key;
        while (key > 0 && !samples[key].sync) --key;
    }
    const int64_t shownTime = hasCurrent_ ? current_->best_effort_timestamp : INT64_MIN;
    const bool behind = hasCurrent_ && target < shownTime;
    const bool keyAhead = key > nextToSend_;
    if (behind || (keyAhead && !(hasPending_ && pending_->best_effort_timestamp <= target)))
        Restart(key);
    if (hasCurrent_ && shownTime == target) return current_;

    while (hasPending_ || DecodeNext()) {
        if (pending_->best_effort_timestamp > target) break;  // keep it for a later time
        av_frame_unref(current_);
        av_frame_move_ref(current_, pending_);
        hasCurrent_ = true;
        hasPending_ = false;
        if (current_->best_effort_timestamp == target) break;
    }
    if (hasCurrent_ && current_->best_effort_timestamp == target) return current_;
    // Past a sample that could not be read, only the very frame will do.
    if (readError_ != noErr) return nullptr;
    // The wanted picture was lost to an error: ffmpeg's constant-rate output
    // fills its slot with the next picture that decodes; with none after it
    // there is no picture to show.
    if (unmatchedErrors_ > 0) {
        --unmatchedErrors_;
        return hasPending_ ? pending_ : nullptr;
    }
    if (hasCurrent_) return current_;
    return hasPending_ ? pending_ : nullptr;
}

}  // namespace qtml
