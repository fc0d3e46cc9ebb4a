// Sound compression: converters from 16-bit machine-order PCM ('NONE') to
// QuickTime's stored sound formats, encoding with libavcodec, or with our
// own encoders for MACE and QDesign Music 2 (qdm2/), which the system
// libraries only decode. Formats
// without an encoder fail the open, as QuickTime does when the compressor
// component is missing.
#include "platform/qtml/sound/mace/mace_encoder.h"
#include "platform/qtml/qdm2/converter.h"
#include "platform/qtml/sound/sound_converter.h"
#include "platform/qtml/sound/sound_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool IsMace(AVCodecID codec) { return codec == AV_CODEC_ID_MACE3 || codec == AV_CODEC_ID_MACE6; }

constexpr int kInputBytesPerSample = 2;

class SoundEncoder : public OpaqueSoundConverter {
public:
    ~SoundEncoder() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }

    OSErr Open(const SoundComponentData &input, const SoundComponentData &output,
               AVCodecID codecId) {
        channels_ = input.numChannels;
        format_ = output.format;
        if (OSErr err = GetCompressionInfo(fixedCompression, format_, channels_,
                                           output.sampleSize, &info_))
            return err;
        framesPerPacket_ = info_.samplesPerPacket;
        if (IsMace(codecId)) {
            // The decoders play one or two channels.
            if (channels_ > qtml::mace::kMaxChannels) return paramErr;
            mace_ = std::make_unique<qtml::mace::Encoder>(
                codecId == AV_CODEC_ID_MACE3 ? qtml::mace::Ratio::kThreeToOne
                                             : qtml::mace::Ratio::kSixToOne,
                channels_);
            return noErr;
        }
        const AVCodec *encoder = avcodec_find_encoder(codecId);
        if (!encoder) return badFormat;
        codec_ = avcodec_alloc_context3(encoder);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!codec_ || !frame_ || !packet_) return memFullErr;
        codec_->sample_rate = int(input.sampleRate >> 16);
        av_channel_layout_default(&codec_->ch_layout, channels_);
        codec_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        if (avcodec_open2(codec_, encoder, nullptr) < 0) return badFormat;
        planar_ = av_sample_fmt_is_planar(codec_->sample_fmt);
        return noErr;
    }

    OSErr SetInfo(OSType selector, void *info) override {
        if (selector == siCompressionChannels) {
            if (!info) return paramErr;
            // The converter does not mix: the stored channels are the input's.
            return *static_cast<int16_t *>(info) == channels_ ? OSErr(noErr) : OSErr(paramErr);
        }
        return siUnknownInfoType;
    }

    OSErr GetInfo(OSType selector, void *info) override {
        if (!info) return paramErr;
        switch (selector) {
        case siCompressionFactor:
            *static_cast<CompressionInfo *>(info) = info_;
            return noErr;
        case siCompressionParams:
            // None of the encodable formats has compression parameters.
            *static_cast<Handle *>(info) = nullptr;
            return siUnknownInfoType;
        default:
            return siUnknownInfoType;
        }
    }

    OSErr GetBufferSizes(uint32_t target, uint32_t *inputFrames, uint32_t *inputBytes,
                         uint32_t *outputBytes) override {
        if (!inputFrames || !inputBytes || !outputBytes) return paramErr;
        const uint32_t frameBytes = uint32_t(channels_) * kInputBytesPerSample;
        const uint32_t packetInputBytes = framesPerPacket_ * frameBytes;
        // Whole frames, of which the whole packets are converted at a time: a
        // target of 1024 frames gives 1020 frames of 6-frame packets. MACE
        // holds back the packets it looks ahead at, which the end gives out
        // with the last: the block holds them all.
        const uint32_t leastPackets =
            mace_ ? 1 + uint32_t(qtml::mace::kLookaheadFrames / framesPerPacket_) : 1;
        if (target % frameBytes != 0 || target < leastPackets * packetInputBytes)
            return paramErr;
        *inputFrames = target / packetInputBytes * framesPerPacket_;
        *inputBytes = *inputFrames * frameBytes;
        *outputBytes = (*inputFrames / framesPerPacket_) * info_.bytesPerFrame;
        return noErr;
    }

    OSErr BeginConversion() override {
        pending_.clear();
        return noErr;
    }

    OSErr ConvertBuffer(const void *input, uint32_t inputFrames, void *output,
                        uint32_t *outputFrames, uint32_t *outputBytes) override {
        if (!outputFrames || !outputBytes || (inputFrames && (!input || !output)))
            return paramErr;
        const int16_t *samples = static_cast<const int16_t *>(input);
        pending_.insert(pending_.end(), samples, samples + size_t(inputFrames) * channels_);
        return EncodeWholePackets(static_cast<uint8_t *>(output), outputFrames, outputBytes,
                                  false);
    }

    OSErr EndConversion(void *output, uint32_t *outputFrames, uint32_t *outputBytes) override {
        if (!outputFrames || !outputBytes) return paramErr;
        *outputFrames = *outputBytes = 0;
        if (pending_.empty()) return noErr;
        if (!output) return paramErr;
        // The last packet is padded with silence, as QuickTime does.
        const size_t packetSamples = size_t(framesPerPacket_) * channels_;
        pending_.resize((pending_.size() + packetSamples - 1) / packetSamples * packetSamples, 0);
        return EncodeWholePackets(static_cast<uint8_t *>(output), outputFrames, outputBytes,
                                  true);
    }

private:
    // Encodes every whole packet of the pending PCM into `output` and keeps
    // the rest for the next call. PCM formats take all frames as one run.
    OSErr EncodeWholePackets(uint8_t *output, uint32_t *outputFrames, uint32_t *outputBytes,
                             bool last) {
        const size_t pendingFrames = pending_.size() / channels_;
        const size_t packets = pendingFrames / framesPerPacket_;
        if (mace_) return EncodeMace(packets, last, output, outputFrames, outputBytes);
        const size_t runFrames = framesPerPacket_ == 1 ? pendingFrames : framesPerPacket_;
        size_t written = 0;
        size_t consumed = 0;
        while (consumed + runFrames <= packets * framesPerPacket_ && runFrames > 0) {
            int size = 0;
            if (OSErr err = EncodeRun(&pending_[consumed * channels_], runFrames, &size))
                return err;
            std::memcpy(output + written, packet_->data, size_t(size));
            av_packet_unref(packet_);
            written += size_t(size);
            consumed += runFrames;
        }
        pending_.erase(pending_.begin(), pending_.begin() + consumed * channels_);
        *outputFrames = uint32_t(packets);
        *outputBytes = uint32_t(written);
        return noErr;
    }

    // MACE codes the whole packets in one search, looking ahead at the last
    // few, which it keeps for the next call unless this is the end.
    OSErr EncodeMace(size_t packets, bool last, uint8_t *output, uint32_t *outputFrames,
                     uint32_t *outputBytes) {
        const size_t aheadPackets = qtml::mace::kLookaheadFrames / framesPerPacket_;
        const size_t ahead = last ? 0 : std::min(packets, aheadPackets);
        packets -= ahead;
        const size_t frames = packets * framesPerPacket_;
        if (packets > 0) mace_->Encode(pending_.data(), frames, ahead * framesPerPacket_, output);
        pending_.erase(pending_.begin(), pending_.begin() + frames * channels_);
        *outputFrames = uint32_t(packets);
        *outputBytes = uint32_t(packets * mace_->BytesPerFrame());
        return noErr;
    }

    OSErr EncodeRun(const int16_t *samples, size_t frames, int *size) {
        av_frame_unref(frame_);
        frame_->format = codec_->sample_fmt;
        frame_->nb_samples = int(frames);
        frame_->sample_rate = codec_->sample_rate;
        if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 ||
            av_frame_get_buffer(frame_, 0) < 0)
            return memFullErr;
        if (planar_) {
            for (int c = 0; c < channels_; ++c) {
                int16_t *plane = reinterpret_cast<int16_t *>(frame_->data[c]);
                for (size_t i = 0; i < frames; ++i) plane[i] = samples[i * channels_ + c];
            }
        } else {
            std::memcpy(frame_->data[0], samples, frames * channels_ * kInputBytesPerSample);
        }
        if (avcodec_send_frame(codec_, frame_) < 0 ||
            avcodec_receive_packet(codec_, packet_) < 0)
            return badFormat;
        *size = packet_->size;
        return noErr;
    }

    int16_t channels_ = 0;
    OSType format_ = 0;
    CompressionInfo info_{};
    uint32_t framesPerPacket_ = 1;
    bool planar_ = false;
    AVCodecContext *codec_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::unique_ptr<qtml::mace::Encoder> mace_;  // instead of libavcodec
    std::vector<int16_t> pending_;  // interleaved PCM short of a whole packet
};


}  // namespace

namespace qtml {

OSErr OpenSoundEncoder(const SoundComponentData &input, const SoundComponentData &output,
                       std::unique_ptr<OpaqueSoundConverter> &converter) {
    converter.reset();
    if (input.sampleSize != 16 || input.numChannels <= 0 || (input.sampleRate >> 16) == 0)
        return paramErr;
    // No channel mixing and no rate conversion on the way in.
    if (output.numChannels != input.numChannels || output.sampleRate != input.sampleRate)
        return paramErr;
    // The code's own row, whatever width the caller asks for.
    const qtml::SoundFormatRow *format = qtml::FindSoundFormat(output.format, 0);
    if (!format || format->writtenBits < 0) return badFormat;
    if (output.format == kQDesign2Compression) return OpenQdm2Encoder(input, output, converter);
    const bool storesPcm = format->writtenBits == 16;
    if (storesPcm && output.sampleSize != 16) return paramErr;
    auto encoder = std::make_unique<SoundEncoder>();
    if (OSErr err = encoder->Open(input, output, AVCodecID(format->codec))) return err;
    converter = std::move(encoder);
    return noErr;
}

}  // namespace qtml
