// Times that jump in formats that allow it (MPEG transport and program
// streams: recordings joined end to end, a broadcast's clock reset), mended
// as ffmpeg mends them: a stream's time that goes back by more than a tenth
// of a second, or moves by more than ten seconds either way, from where the
// stream was to go on, moves every later time of the file by as much, so
// that the stream goes on from there.
#pragma once

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace avinput {

class TimestampJumps {
public:
    explicit TimestampJumps(const AVFormatContext *ctx);

    // Moves the packet's times by the jumps found so far, and by its own.
    void Mend(AVPacket *pkt);

    // Whether any time was moved: packets read again from the file then
    // carry other times than their samples.
    bool Mended() const { return mended_; }

private:
    const AVFormatContext *ctx_;
    bool active_;
    bool mended_ = false;
    int64_t offset_ = 0;           // microseconds added to every time
    std::vector<int64_t> next_;    // per stream: where it goes on, microseconds
    std::vector<int64_t> last_;    // per stream: its latest decode time
};

}  // namespace avinput
