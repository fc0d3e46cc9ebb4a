#include "platform/qtml/repair/formats/aac_frames.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qtml::repair {
namespace {

// The most bytes one frame can hold: 6144 bits a channel.
constexpr size_t kMostBytesPerChannel = 768;

}  // namespace

std::unique_ptr<AacFrames> AacFrames::Open(const std::vector<uint8_t> &asc, std::string *why) {
    if (!avcodec_find_decoder(AV_CODEC_ID_AAC)) {
        *why = "this system's libavcodec has no AAC decoder";
        return nullptr;
    }
    if (asc.size() < 2) {
        *why = "its AudioSpecificConfig is missing";
        return nullptr;
    }
    std::unique_ptr<AacFrames> f(new AacFrames);
    f->config_ = asc;
    f->pkt_ = av_packet_alloc();
    f->frame_ = av_frame_alloc();
    if (!f->pkt_ || !f->frame_ || !f->Reopen()) {
        *why = "libavcodec's AAC decoder does not take its AudioSpecificConfig";
        return nullptr;
    }
    f->channels_ = f->ctx_->ch_layout.nb_channels;
    f->sampleRate_ = f->ctx_->sample_rate;
    // The channel configuration (ISO 14496-3, 1.6.2.1): 1 is one single
    // channel element, 2 a channel pair; the others begin with a single
    // channel element too, except 0 (a program config element says).
    const int config = (asc[1] >> 3) & 0x0F;
    f->firstElement_ = config == 2 ? 1 : (config >= 1 && config <= 7 ? 0 : -1);
    if ((asc[1] >> 2) & 1) f->frameLength_ = 960;  // frameLengthFlag
    return f;
}

bool AacFrames::Reopen() {
    avcodec_free_context(&ctx_);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    ctx_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx_) return false;
    ctx_->extradata = static_cast<uint8_t *>(av_mallocz(config_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx_->extradata) return false;
    std::memcpy(ctx_->extradata, config_.data(), config_.size());
    ctx_->extradata_size = int(config_.size());
    ctx_->thread_count = 1;
    // Frames are decoded on trial, and most trials fail: what the decoder
    // says of them is no news to anybody, so it goes out at trace level.
    ctx_->log_level_offset = AV_LOG_TRACE;
    return avcodec_open2(ctx_, codec, nullptr) >= 0;
}

AacFrames::~AacFrames() {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&ctx_);
}

// The first channel element of a raw frame, past the fill and data
// stream elements that may come before it (an encoder's name in the first
// frame); -1 when the bytes end first.
int FirstChannelElement(const uint8_t *data, size_t size) {
    size_t bit = 0;
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | (bit < 8 * size ? (data[bit >> 3] >> (7 - (bit & 7))) & 1 : 0);
        return v;
    };
    for (int elements = 0; elements < 8 && bit < 8 * size; ++elements) {
        const uint32_t id = bits(3);
        if (id == 6) {  // fill: a count of bytes, 15 escaping to 15 + the next byte - 1
            uint32_t count = bits(4);
            if (count == 15) count += bits(8) - 1;
            bit += 8 * size_t(count);
        } else if (id == 4) {  // data stream: tag, alignment flag, a count of bytes
            bits(4);
            const bool align = bits(1);
            uint32_t count = bits(8);
            if (count == 255) count += bits(8);
            if (align) bit = (bit + 7) & ~size_t(7);
            bit += 8 * size_t(count);
        } else {
            return int(id);
        }
    }
    return -1;
}

bool AacFrames::MayBegin(const uint8_t *data, size_t size) const {
    if (size == 0) return false;
    return firstElement_ < 0 || FirstChannelElement(data, size) == firstElement_;
}

bool AacFrames::FrameFits(const AVFrame *frame) const {
    return frame->nb_samples > 0 && frame->ch_layout.nb_channels == channels_ &&
           (frame->nb_samples == frameLength_ || frame->nb_samples == 2 * frameLength_);
}

bool AacFrames::DecodeAll(const uint8_t *data, size_t size, std::vector<int> *sizes, size_t most) {
    sizes->clear();
    if (ctx_->ch_layout.nb_channels != channels_ && channels_ != 0 && !Reopen()) return false;
    avcodec_flush_buffers(ctx_);
    buffer_.assign(data, data + size);
    buffer_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(pkt_);
    pkt_->data = buffer_.data();
    pkt_->size = int(size);
    if (avcodec_send_packet(ctx_, pkt_) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_frame(ctx_, frame_);
        if (r == AVERROR(EAGAIN)) return true;
        if (r < 0) return false;
        ++framesDecoded_;
        const bool fits = FrameFits(frame_);
        sizes->push_back(frame_->pkt_size);
        av_frame_unref(frame_);
        if (!fits) return false;
        if (sizes->size() >= most) {
            avcodec_flush_buffers(ctx_);
            return true;
        }
    }
}

bool AacFrames::DecodesWhole(const uint8_t *data, size_t size) {
    std::vector<int> sizes;
    return DecodeAll(data, size, &sizes, 2) && sizes.size() == 1 && sizes[0] == int(size);
}

bool AacFrames::Tile(const uint8_t *data, size_t size, std::vector<uint32_t> *lengths) {
    lengths->clear();
    if (size == 0 || size > (size_t(1) << 24) || data[size - 1] == 0 || !MayBegin(data, size)) return false;
    std::vector<int> sizes;
    if (!DecodeAll(data, size, &sizes, size_t(-1)) || sizes.empty() || sizes[0] != int(size)) return false;
    size_t at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int next = i + 1 < sizes.size() ? sizes[i + 1] : 0;
        if (next >= sizes[i]) return false;
        const uint32_t length = uint32_t(sizes[i] - next);
        if (length > kMostBytesPerChannel * size_t(channels_) || data[at + length - 1] == 0 ||
            !MayBegin(data + at, length))
            return false;
        lengths->push_back(length);
        at += length;
    }
    return at == size;
}

uint32_t AacFrames::FrameAt(const uint8_t *data, size_t size) {
    if (size == 0 || !MayBegin(data, size)) return 0;
    const size_t most = kMostBytesPerChannel * size_t(channels_);
    if (size > most + 1) size = most + 1;
    std::vector<int> sizes;
    const bool whole = DecodeAll(data, size, &sizes, 2);
    uint32_t length = 0;
    if (sizes.size() >= 2) {
        length = uint32_t(sizes[0] - sizes[1]);
    } else if (sizes.size() == 1 && whole) {
        // The packet was used up by one frame: it ends at `size`, or at the
        // last byte that is not 0 (the decoder takes trailing zeros in).
        size_t end = size;
        while (end > 0 && data[end - 1] == 0) --end;
        if (end == 0 || !DecodesWhole(data, end)) return 0;
        length = uint32_t(end);
    } else if (sizes.size() == 1) {
        // What follows the frame is not a frame of this stream: the
        // shortest packet that decodes whole is the frame.
        size_t lo = 1, hi = size;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            std::vector<int> s;
            if (DecodeAll(data, mid, &s, 1) && s.size() == 1) hi = mid;
            else lo = mid + 1;
        }
        if (!DecodesWhole(data, lo)) return 0;
        length = uint32_t(lo);
    } else {
        return 0;
    }
    if (length == 0 || length > most || data[length - 1] == 0) return 0;
    return length;
}

bool AacFrames::CheckLengths(const std::vector<std::vector<uint8_t>> &frames, std::string *why) {
    std::vector<uint8_t> joined;
    std::vector<uint32_t> expected;
    for (const std::vector<uint8_t> &f : frames) {
        joined.insert(joined.end(), f.begin(), f.end());
        expected.push_back(uint32_t(f.size()));
    }
    std::vector<uint32_t> told;
    if (frames.size() < 2 || !Tile(joined.data(), joined.size(), &told) || told != expected) {
        *why = "the AAC decoder does not tell where the frames of a packet end";
        return false;
    }
    const std::vector<uint8_t> &f = frames[0];
    std::vector<int> sizes;
    if (f.size() < 2 || (DecodeAll(f.data(), f.size() - 1, &sizes, 1) && !sizes.empty()) ||
        FrameAt(joined.data(), joined.size()) != f.size() || FrameAt(f.data(), f.size()) != f.size()) {
        *why = "the AAC decoder decodes frames that are cut short";
        return false;
    }
    return true;
}

}  // namespace qtml::repair
