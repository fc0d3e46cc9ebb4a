// The decompressing sound converter: any format libavcodec decodes, to
// 'NONE' PCM (8-bit offset binary, or 16, 24 or 32-bit signed in the
// machine's byte order) at the rate and channel count asked for. The source
// comes through the caller's fill procedure; FillBuffer fills the output
// until it is full or the source has ended and the decoder is drained, and
// keeps what did not fit for the next call.
#include "platform/qtml/sound/sound_converter.h"
#include "platform/qtml/sound/sound_converter_extensions.h"
#include "platform/qtml/sound/sound_codes.h"
#include "platform/qtml/sound/sound_params.h"
#include "platform/qtml/sound/sound_pcm_output.h"
#include "platform/qtml/time_rescale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr size_t kMinExtendedRecord =
    offsetof(ExtendedSoundComponentData, commonFrameSize) + sizeof(int32_t);

// The most a source rate may exceed the rate it is decompressed to.
constexpr int64_t kLargestRateRatio = 16;

class SoundDecoder : public OpaqueSoundConverter {
public:
    SoundDecoder(const SoundComponentData &input, const SoundComponentData &output)
        : input_(input), output_(output) {}
    ~SoundDecoder() override { Release(); }

    OSErr SetInfo(OSType selector, void *info) override;
    OSErr GetInfo(OSType selector, void *info) override;
    OSErr BeginConversion() override;
    OSErr EndConversion(void *, uint32_t *frames, uint32_t *bytes) override;
    OSErr FillBuffer(SoundConverterFillBufferDataUPP fill, void *refCon, void *output,
                     uint32_t outputBytes, uint32_t *bytesWritten, uint32_t *framesWritten,
                     uint32_t *outputFlags) override;

    bool Supported() const;
    OSErr TellPieces(qtml::SoundSourcePieces *record) const;
    // Packets before the one holding a time that a restart decodes first.
    int32_t RestartPrerollPackets(AVCodecID id) const;

private:
    void Release();
    OSErr OpenDecoder();
    bool PullSource(SoundConverterFillBufferDataUPP fill, void *refCon);
    void QueuePackets(const SoundComponentData &data);
    int OutputRate() const;
    int OutputChannels() const;

    SoundComponentData input_;
    SoundComponentData output_;
    bool hasParams_ = false;
    qtml::SoundDecodeParams params_ = {};
    std::vector<uint8_t> extradata_;

    AVCodecContext *ctx_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    struct QueuedPacket {
        std::vector<uint8_t> bytes;
        int32_t sourceBuffer;  // which of the source's buffers it came from, from 0
    };
    std::deque<QueuedPacket> queued_;  // packets the decoder has not taken yet
    std::unique_ptr<qtml::PcmOutput> pcm_;  // decoded sound the caller has not taken yet
    int32_t pendingSkip_ = 0;  // frames the first packet's decoding leaves out
    std::vector<qtml::PcmOutput::Piece> pieces_;  // of the last FillBuffer's sound
    int32_t conversionsBegun_ = 0;  // the first starts at the media's start, later ones are restarts
    int32_t sourceBuffers_ = 0;      // buffers the fill procedure handed in
    int32_t lastBufferSent_ = -1;    // the source buffer of the packet sent last
    int32_t silentLeadingBuffers_ = -1;  // known once the first sound came
    bool primingSkipped_ = false;        // this start drops the priming the edits leave out
    bool sourceEnded_ = false;
    bool flushSent_ = false;
    bool decoderDrained_ = false;
    int failuresInARow_ = 0;
    static constexpr int kMaxFailuresInARow = 64;
};

bool SoundDecoder::Supported() const {
    const int size = output_.sampleSize;
    return output_.format == kSoundNotCompressed &&
           (size == 8 || size == 16 || size == 24 || size == 32) &&
           qtml::SoundCodecFor(input_.format, input_.sampleSize) != AV_CODEC_ID_NONE;
}

OSErr SoundDecoder::GetInfo(OSType selector, void *info) {
    if (selector != qtml::kSilentLeadingSourceBuffersSelector &&
        selector != qtml::kRestartPrerollPacketsSelector && selector != qtml::kSourcePiecesSelector)
        return siUnknownInfoType;
    if (qtml::SoundConvertersAsQuickTime7()) return siUnknownInfoType;
    if (!info) return paramErr;
    if (selector == qtml::kSourcePiecesSelector) return TellPieces(static_cast<qtml::SoundSourcePieces *>(info));
    int32_t answer = silentLeadingBuffers_;
    if (selector == qtml::kRestartPrerollPacketsSelector) {
        const AVCodecID id = hasParams_ ? AVCodecID(params_.codecId)
                                        : AVCodecID(qtml::SoundCodecFor(input_.format, input_.sampleSize));
        answer = RestartPrerollPackets(id);
    }
    std::memcpy(info, &answer, sizeof answer);
    return noErr;
}

int32_t SoundDecoder::RestartPrerollPackets(AVCodecID id) const {
    // Vorbis overlaps each packet's sound with the packet before's; the
    // priming a restart leaves out then comes off the next packet's start.
    if (id == AV_CODEC_ID_VORBIS) return hasParams_ && params_.skipSamples > 0 ? 2 : 1;
    // Opus' decoder comes to the stream's sound only after some of it: its
    // Ogg and Matroska mappings ask for 80 ms at least, and after half a
    // second it gives, to the sample, what decoding from further back gives
    // (as ffmpeg, which seeks to a cue point, does). Packets are 20 ms unless
    // the stream says otherwise.
    if (id == AV_CODEC_ID_OPUS) {
        constexpr int64_t kPrerollFrames = 24000, kUsualPacketFrames = 960;  // at 48 kHz
        const int64_t packet = hasParams_ && params_.frameSize > 0 ? params_.frameSize : kUsualPacketFrames;
        return int32_t((kPrerollFrames + packet - 1) / packet);
    }
    return 0;
}

OSErr SoundDecoder::TellPieces(qtml::SoundSourcePieces *record) const {
    const int32_t capacity = record->capacity;
    if (!pcm_ || !pcm_->FramesAsDecoded() || capacity < 0 || pieces_.size() > size_t(capacity) ||
        (!record->pieces && !pieces_.empty())) {
        record->count = -1;
        return noErr;
    }
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const qtml::PcmOutput::Piece &piece = pieces_[i];
        auto clamped = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
        record->pieces[i] = {piece.tag, clamped(piece.frames), clamped(piece.offset),
                             clamped(piece.total), piece.skipped};
    }
    record->count = int32_t(pieces_.size());
    return noErr;
}

OSErr SoundDecoder::SetInfo(OSType selector, void *info) {
    switch (selector) {
    case siClientAcceptsVBR: return noErr;
    case siDecompressionParams: {
        hasParams_ = false;
        if (!info) return noErr;
        qtml::SoundDecodeParams params;
        std::memcpy(&params, info, sizeof params);
        if (params.magic != qtml::kSoundParamsMagic || params.extradataSize < 0) return paramErr;
        // The parameters arrive in a Memory Manager block: stay inside it.
        const Size blockSize = GetPtrSize(static_cast<Ptr>(info));
        if (MemError() == noErr && blockSize < Size(sizeof params) + params.extradataSize) return paramErr;
        params_ = params;
        const auto *extra = static_cast<const uint8_t *>(info) + sizeof params;
        extradata_.assign(extra, extra + params.extradataSize);
        hasParams_ = true;
        return noErr;
    }
    default: return siUnknownInfoType;
    }
}

int SoundDecoder::OutputRate() const {
    // The rate asked for; sound faster than a 16.16 rate holds is asked for
    // at a fraction of its rate, and resampled to it.
    const int asked = int(output_.sampleRate >> 16);
    if (asked > 0) return asked;
    return hasParams_ ? params_.sampleRate : int(input_.sampleRate >> 16);
}

int SoundDecoder::OutputChannels() const {
    if (output_.numChannels > 0) return output_.numChannels;
    return hasParams_ ? params_.channels : input_.numChannels;
}

OSErr SoundDecoder::OpenDecoder() {
    const AVCodecID id = hasParams_ ? AVCodecID(params_.codecId)
                                    : AVCodecID(qtml::SoundCodecFor(input_.format, input_.sampleSize));
    const AVCodec *codec = avcodec_find_decoder(id);
    if (!codec) return badFormat;
    ctx_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!ctx_ || !packet_ || !frame_) return memFullErr;
    const int channels = hasParams_ ? params_.channels : input_.numChannels;
    if (hasParams_ && params_.channelMask != 0 &&
        av_popcount64(params_.channelMask) == channels) {
        av_channel_layout_from_mask(&ctx_->ch_layout, params_.channelMask);
    } else {
        av_channel_layout_default(&ctx_->ch_layout, std::max(channels, 1));
    }
    ctx_->sample_rate = hasParams_ ? params_.sampleRate : int(input_.sampleRate >> 16);
    if (hasParams_) {
        ctx_->bits_per_coded_sample = params_.bitsPerCodedSample;
        ctx_->block_align = params_.blockAlign;
        ctx_->frame_size = params_.frameSize;
        ctx_->bit_rate = params_.bitRate;
        if (!extradata_.empty()) {
            ctx_->extradata = static_cast<uint8_t *>(av_mallocz(extradata_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx_->extradata) return memFullErr;
            std::memcpy(ctx_->extradata, extradata_.data(), extradata_.size());
            ctx_->extradata_size = int(extradata_.size());
        }
    } else if (id == AV_CODEC_ID_ADPCM_IMA_QT) {
        ctx_->block_align = 34 * std::max(channels, 1);
    }
    // The clock the decoder counts what it leaves out by (see FillBuffer).
    ctx_->pkt_timebase = AVRational{1, std::max(ctx_->sample_rate, 1)};
    if (avcodec_open2(ctx_, codec, nullptr) < 0) return badFormat;
    // Faster sound is described at a whole fraction of its rate (at most a
    // sixteenth). A file may claim any rate, and resampling by a far larger
    // ratio builds a filter that takes seconds to make: such sound is
    // refused like a format without a decoder.
    if (int64_t(ctx_->sample_rate) > kLargestRateRatio * int64_t(OutputRate())) return badFormat;
    // The priming the edits leave out goes to the decoder with the first
    // packet, as the demuxer's skip: it replaces the decoder's own idea of
    // its delay (Opus' pre-skip), so that no sound is skipped twice.
    const int32_t skip = conversionsBegun_ == 0 ? params_.firstSkipSamples : params_.skipSamples;
    pendingSkip_ = hasParams_ ? std::max(skip, 0) : 0;
    ++conversionsBegun_;
    primingSkipped_ = pendingSkip_ > 0;
    // The end's padding is counted at the source's rate.
    const int64_t trim = hasParams_ && ctx_->sample_rate > 0
                             ? qtml::Rescale(params_.endTrimSamples, OutputRate(), ctx_->sample_rate,
                                             qtml::Rounding::Nearest)
                             : 0;
    pcm_ = std::make_unique<qtml::PcmOutput>(OutputChannels(), OutputRate(), output_.sampleSize, 0,
                                             trim);
    return noErr;
}

OSErr SoundDecoder::BeginConversion() {
    Release();
    const OSErr err = OpenDecoder();
    if (err != noErr) Release();
    return err;
}

void SoundDecoder::Release() {
    avcodec_free_context(&ctx_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    queued_.clear();
    pcm_.reset();
    sourceEnded_ = flushSent_ = decoderDrained_ = false;
    sourceBuffers_ = 0;
    lastBufferSent_ = silentLeadingBuffers_ = -1;
    pieces_.clear();
}

OSErr SoundDecoder::EndConversion(void *, uint32_t *frames, uint32_t *bytes) {
    // FillBuffer already drains the decoder to the end: nothing is held back,
    // and nothing is written into a buffer whose size this call is not told.
    if (frames) *frames = 0;
    if (bytes) *bytes = 0;
    Release();
    return noErr;
}

void SoundDecoder::QueuePackets(const SoundComponentData &data) {
    if (!data.buffer) return;
    int32_t bytes = 0;
    int32_t frameSize = 0;
    const bool extended = (data.flags & kExtendedSoundData) != 0;
    const auto &ext = reinterpret_cast<const ExtendedSoundComponentData &>(data);
    if (extended && ext.recordSize >= int32_t(kMinExtendedRecord)) {
        if (ext.extendedFlags & kExtendedSoundBufferSizeValid) bytes = ext.bufferSize;
        if ((ext.extendedFlags & kExtendedSoundCommonFrameSizeValid) && ext.commonFrameSize > 0)
            frameSize = ext.commonFrameSize;
    }
    if (bytes <= 0) {
        // Without a byte count the sample count says how much PCM there is.
        const int channels = std::max<int>(data.numChannels, 1);
        bytes = data.sampleCount * channels * std::max<int>(data.sampleSize / 8, 1);
    }
    if (bytes <= 0) return;
    if (frameSize <= 0 || frameSize > bytes) frameSize = bytes;
    for (int32_t at = 0; at < bytes; at += frameSize) {
        const int32_t n = std::min(frameSize, bytes - at);
        queued_.push_back({std::vector<uint8_t>(data.buffer + at, data.buffer + at + n),
                           sourceBuffers_});
    }
    ++sourceBuffers_;
}

// Hands the decoder its next piece of source; false when there is none.
bool SoundDecoder::PullSource(SoundConverterFillBufferDataUPP fill, void *refCon) {
    while (queued_.empty() && !sourceEnded_) {
        SoundComponentDataPtr data = nullptr;
        if (!fill || !fill(&data, refCon) || !data) {
            sourceEnded_ = true;
            break;
        }
        QueuePackets(*data);
    }
    if (!queued_.empty()) {
        const auto &bytes = queued_.front().bytes;
        av_packet_unref(packet_);
        if (av_new_packet(packet_, int(bytes.size())) < 0) return false;
        std::memcpy(packet_->data, bytes.data(), bytes.size());
        packet_->pts = 0;
        if (pendingSkip_ > 0) {
            uint8_t *skip = av_packet_new_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, 10);
            if (!skip) return false;
            AV_WL32(skip, uint32_t(pendingSkip_));  // frames to drop at the start
            AV_WL32(skip + 4, 0);                   // none at the end
            skip[8] = skip[9] = 0;
        }
        const int ret = avcodec_send_packet(ctx_, packet_);
        if (ret == AVERROR(EAGAIN)) return true;  // taken after the decoder gave frames
        pendingSkip_ = 0;
        lastBufferSent_ = queued_.front().sourceBuffer;
        queued_.pop_front();
        return true;  // a packet the decoder refuses is skipped
    }
    if (!flushSent_) {
        flushSent_ = true;
        avcodec_send_packet(ctx_, nullptr);
        return true;
    }
    return false;
}

OSErr SoundDecoder::FillBuffer(SoundConverterFillBufferDataUPP fill, void *refCon, void *output,
                               uint32_t outputBytes, uint32_t *bytesWritten, uint32_t *framesWritten,
                               uint32_t *outputFlags) {
    if (bytesWritten) *bytesWritten = 0;
    if (framesWritten) *framesWritten = 0;
    if (outputFlags) *outputFlags = 0;
    if (!ctx_) return badFormat;
    if (!output || !fill) return paramErr;
    const uint32_t frameBytes = pcm_->FrameBytes();
    const uint32_t capacity = outputBytes / frameBytes;
    auto *out = static_cast<uint8_t *>(output);
    uint32_t written = 0;
    pieces_.clear();
    while (written < capacity) {
        written += pcm_->Take(out + size_t(written) * frameBytes, capacity - written, &pieces_);
        if (written == capacity || decoderDrained_) break;
        const int ret = avcodec_receive_frame(ctx_, frame_);
        if (ret >= 0) {
            // Audio decoders answer each packet at once: this sound is the
            // last packet's, and the buffers before its own gave none.
            // Sound left out on purpose (the priming) is already counted in
            // the source's times, and is no silence of the decoder's own,
            // unless it is left out after that silence (see SoundDecodeParams).
            if (silentLeadingBuffers_ < 0 && frame_->nb_samples > 0)
                silentLeadingBuffers_ = primingSkipped_ && !(hasParams_ && params_.restartSkipAfterSilence)
                                            ? 0
                                            : std::max(lastBufferSent_, 0);
            // Packets go in at time 0 on a clock of the sound's frames: a
            // frame's time is then the frames the decoder left out before it
            // (a priming it was told of, or its own, as Opus' pre-skip).
            const int64_t skipped = frame_->pts != AV_NOPTS_VALUE && frame_->sample_rate > 0
                                        ? qtml::Rescale(frame_->pts, frame_->sample_rate,
                                                        ctx_->pkt_timebase.den, qtml::Rounding::Nearest)
                                        : 0;
            const bool converted =
                pcm_->Append(*frame_, lastBufferSent_, int32_t(std::clamp<int64_t>(skipped, 0, INT32_MAX)));
            av_frame_unref(frame_);
            if (!converted) return badFormat;
            failuresInARow_ = 0;
        } else if (ret == AVERROR(EAGAIN)) {
            if (!PullSource(fill, refCon)) decoderDrained_ = true;
        } else if (ret == AVERROR_EOF || ++failuresInARow_ > kMaxFailuresInARow) {
            decoderDrained_ = true;  // the end, or a decoder that cannot go on
            if (!pcm_->Flush()) return badFormat;
        }
        // Any other failure is a damaged packet: its sound is lost, the rest plays.
    }
    if (bytesWritten) *bytesWritten = written * frameBytes;
    if (framesWritten) *framesWritten = written;
    if (outputFlags) {
        if (!pcm_->Empty()) *outputFlags |= kSoundConverterHasLeftOverData;
        if (written < capacity) *outputFlags |= kSoundConverterDidntFillBuffer;
    }
    return noErr;
}

}  // namespace

namespace qtml {

OSErr OpenSoundDecoder(const SoundComponentData &input, const SoundComponentData &output,
                       std::unique_ptr<OpaqueSoundConverter> &converter) {
    converter.reset();
    // QuickTime 7's converters take a rate a 16.16 field holds, never 0.
    if (qtml::SoundConvertersAsQuickTime7() && output.sampleRate == 0) return paramErr;
    auto decoder = std::make_unique<SoundDecoder>(input, output);
    if (!decoder->Supported()) return badFormat;
    converter = std::move(decoder);
    return noErr;
}

}  // namespace qtml
