// The decoded sound of a sound converter on its way out: converted by
// libswresample into 'NONE' PCM (8-bit offset binary, or 16, 24 or 32-bit
// signed in the machine's byte order) and kept until the caller's buffers
// take it. Frames the movie's edits leave out at the start are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // Converts a decoded frame; false when it cannot be converted.
    bool Append(const AVFrame &frame);
    // Converts what the resampler still holds, at the end of the source, and
    // drops the frames trimmed from the end.
    bool Flush();
    // Moves up to `frames` frames into `out`; returns how many it moved.
    uint32_t Take(uint8_t *out, uint32_t frames);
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
};

}  // namespace qtml
