// Cuts a stream of interleaved 16-bit samples into blocks of exactly one
// muxer frame; what is left at the end goes out as one shorter block, so no
// sound is lost or invented.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mediahost {

class AudioReblocker {
public:
    // Called with each block; false stops the stream (a write failed).
    using Sink = std::function<bool(const uint8_t *data, size_t size)>;

    AudioReblocker(size_t block_bytes, Sink sink);

    bool Push(const uint8_t *data, size_t size);
    bool Flush();  // the last, shorter block, if any

    size_t BlockBytes() const { return block_bytes_; }

private:
    size_t block_bytes_;
    Sink sink_;
    std::vector<uint8_t> pending_;
};

}  // namespace mediahost
