// Where raw AAC frames (as MP4 stores them: no ADTS header) end, told by
// libavcodec's AAC decoder. Sent several frames as one packet, the decoder
// decodes one frame per call and keeps the rest, and each frame's
// `pkt_size` is what was left of the packet when it began; so the
// differences are the frames' lengths. A frame also decodes only whole:
// cut short it runs out before its END element. Both are checked on the
// reference's own frames before a repair leans on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace qtml::repair {

class AacFrames {
public:
    // A decoder for the stream `audioSpecificConfig` describes; null with
    // the reason in `why` when libavcodec cannot decode it.
    static std::unique_ptr<AacFrames> Open(const std::vector<uint8_t> &audioSpecificConfig, std::string *why);
    ~AacFrames();

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    int frameLength() const { return frameLength_; }  // samples a frame

    // Checks, on `frames` (whole frames of this stream, in order), that the
    // decoder tells each one's length as above. False, with the reason,
    // when it does not: its lengths are then not to be trusted.
    bool CheckLengths(const std::vector<std::vector<uint8_t>> &frames, std::string *why);

    // The lengths of the frames that fill [data, data + size) exactly, in
    // order; false when they do not (a frame fails, or the last one does
    // not end at `size`).
    bool Tile(const uint8_t *data, size_t size, std::vector<uint32_t> *lengths);

    // The length of the one frame that begins at `data` (and lies within
    // `size` bytes), 0 when none does.
    uint32_t FrameAt(const uint8_t *data, size_t size);

    // Whether a frame of this stream can begin with the `size` bytes at
    // `data`: its first channel element (after any fill or data elements)
    // fits the channel configuration.
    bool MayBegin(const uint8_t *data, size_t size) const;

    int64_t framesDecoded() const { return framesDecoded_; }

private:
    AacFrames() = default;
    // Opens the decoder afresh: bytes of another stream, decoded on trial,
    // can change the channel layout it decodes to.
    bool Reopen();
    // Sends [data, size) as one packet; the pkt_size of each frame decoded
    // from it, until it is used up or a frame fails (then false).
    bool DecodeAll(const uint8_t *data, size_t size, std::vector<int> *sizes, size_t most);
    bool DecodesWhole(const uint8_t *data, size_t size);
    bool FrameFits(const AVFrame *frame) const;

    std::vector<uint8_t> config_;  // the AudioSpecificConfig
    AVCodecContext *ctx_ = nullptr;
    AVPacket *pkt_ = nullptr;
    AVFrame *frame_ = nullptr;
    std::vector<uint8_t> buffer_;  // a packet's bytes and the zeroed padding decoders read past them
    int channels_ = 0, sampleRate_ = 0, frameLength_ = 1024;
    // The syntax element a frame begins with (3 bits): single channel,
    // channel pair, or either for configurations the first does not fix.
    int firstElement_ = -1;
    int64_t framesDecoded_ = 0;
};

}  // namespace qtml::repair
