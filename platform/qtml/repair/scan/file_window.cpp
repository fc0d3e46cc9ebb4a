#include "platform/qtml/repair/scan/file_window.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace qtml::repair {

FileWindow::FileWindow(int fd, int64_t begin, int64_t end, size_t windowBytes)
    : fd_(fd), begin_(begin), end_(std::max(begin, end)),
      buffer_(std::max<size_t>(windowBytes, size_t(64) << 10)) {}

bool FileWindow::Fill(int64_t pos) {
    // Keep some of what lies before `pos`: a scan that looked ahead for
    // where a run of sound ends comes back to its start.
    const int64_t start = std::max(begin_, pos - int64_t(buffer_.size() / 8));
    const size_t want = size_t(std::min<int64_t>(int64_t(buffer_.size()), end_ - start));
    size_t got = 0;
    while (got < want) {
        const ssize_t n = pread(fd_, buffer_.data() + got, want - got, start + int64_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    bytesRead_ += int64_t(got);
    windowPos_ = start;
    windowSize_ = got;
    if (got < want) {
        failed_ = true;  // the file is shorter than it was, or unreadable
        return false;
    }
    return true;
}

const uint8_t *FileWindow::Bytes(int64_t pos, size_t n) {
    if (pos < begin_ || n > buffer_.size() - buffer_.size() / 8 || pos > end_ - int64_t(n)) return nullptr;
    if (pos < windowPos_ || pos + int64_t(n) > windowPos_ + int64_t(windowSize_)) {
        if (!Fill(pos) && pos + int64_t(n) > windowPos_ + int64_t(windowSize_)) return nullptr;
    }
    return buffer_.data() + (pos - windowPos_);
}

const uint8_t *FileWindow::UpTo(int64_t pos, size_t n, size_t *got) {
    *got = 0;
    if (pos < begin_ || pos >= end_) return nullptr;
    n = size_t(std::min<int64_t>(int64_t(std::min(n, buffer_.size() - buffer_.size() / 8)), end_ - pos));
    const uint8_t *p = Bytes(pos, n);
    if (p) *got = n;
    return p;
}

}  // namespace qtml::repair
