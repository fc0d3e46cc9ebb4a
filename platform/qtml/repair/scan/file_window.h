// Reads a stretch of a file by position through a window of its bytes, so
// that a scan moving forward reads each byte from the file once and looks at
// any few bytes without a call per look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtml::repair {

class FileWindow {
public:
    // The bytes [begin, end) of the file open as `fd`, read `windowBytes` at
    // a time (at least 64 KiB).
    FileWindow(int fd, int64_t begin, int64_t end, size_t windowBytes = size_t(8) << 20);

    int64_t begin() const { return begin_; }
    int64_t end() const { return end_; }

    // The `n` bytes from `pos` on, valid until the next call; null when they
    // do not all lie in [begin, end), when `n` is more than the window holds,
    // or when the file cannot be read (failed() then says so).
    const uint8_t *Bytes(int64_t pos, size_t n);

    // Up to `n` bytes from `pos` on (fewer at the end): their count in
    // `*got`, null when none.
    const uint8_t *UpTo(int64_t pos, size_t n, size_t *got);

    // The most bytes Bytes gives at once.
    size_t capacity() const { return buffer_.size() - buffer_.size() / 8; }
    bool failed() const { return failed_; }
    // Bytes read from the file so far.
    int64_t bytesRead() const { return bytesRead_; }

private:
    bool Fill(int64_t pos);

    int fd_;
    int64_t begin_, end_;
    std::vector<uint8_t> buffer_;
    int64_t windowPos_ = 0;   // file position of buffer_[0]
    size_t windowSize_ = 0;   // valid bytes in buffer_
    bool failed_ = false;
    int64_t bytesRead_ = 0;
};

}  // namespace qtml::repair
