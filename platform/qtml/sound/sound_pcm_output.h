// The decoded sound of a sound converter on its way out: converted by
// libswresample into 'NONE' PCM (8-bit offset binary, or 16, 24 or 32-bit
// signed in the machine's byte order) and kept until the caller's buffers
// take it. Frames the movie's edits leave out at the start are dropped. It
// also keeps which decoded frame each frame of PCM came from, so that a
// caller can tell the packets' sound apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

namespace qtml {

class PcmOutput {
public:
    // `skipFrames` at the start and `trimFrames` at the end are dropped.
    PcmOutput(int channels, int rate, int sampleSize, int64_t skipFrames, int64_t trimFrames = 0);
    ~PcmOutput();
    PcmOutput(const PcmOutput &) = delete;
    PcmOutput &operator=(const PcmOutput &) = delete;

    // Part of one decoded frame's sound, as Take moves it out.
    struct Piece {
        int32_t tag;           // the caller's name for the frame (Append's)
        int32_t skipped;       // frames its decoder left out before it (Append's)
        int64_t frames;        // moved out in this piece
        int64_t offset;        // of the frame's sound moved out before
        int64_t total;         // of the frame's sound in all
    };

    // Converts a decoded frame; false when it cannot be converted. `tag`
    // and `skipped` are told again with its pieces.
    bool Append(const AVFrame &frame, int32_t tag = -1, int32_t skipped = 0);
    // Converts what the resampler still holds, at the end of the source, and
    // drops the frames trimmed from the end.
    bool Flush();
    // Moves up to `frames` frames into `out`; returns how many it moved, and
    // adds the pieces they make to `pieces` when given.
    uint32_t Take(uint8_t *out, uint32_t frames, std::vector<Piece> *pieces = nullptr);
    // Whether every frame so far is a frame its decoder gave, nothing
    // resampled: only then do pieces tell the decoded frames' sound.
    bool FramesAsDecoded() const { return asDecoded_; }
    bool Empty() const { return pending_.size() == taken_; }
    uint32_t FrameBytes() const { return uint32_t(channels_ * sampleSize_ / 8); }

private:
    bool Convert(const uint8_t *const *input, int inputFrames);
    // Whether the frame is sound of the kind the resampler was made for.
    bool SameInput(const AVFrame &frame) const;

    int channels_, rate_, sampleSize_;
    int64_t toSkip_;
    int64_t toTrim_;  // held back until the end, then dropped
    bool flushed_ = false;
    SwrContext *swr_ = nullptr;
    AVChannelLayout inLayout_ = {};   // the sound the resampler takes
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout outLayout_ = {};  // the output's, chosen at the first frame
    std::vector<uint8_t> pending_;
    size_t taken_ = 0;
    // The frames of `pending_` not yet taken, by the decoded frame they came
    // from, oldest first.
    struct Segment {
        int32_t tag, skipped;
        int64_t total, taken;
    };
    std::deque<Segment> segments_;
    bool asDecoded_ = true;
};

}  // namespace qtml
