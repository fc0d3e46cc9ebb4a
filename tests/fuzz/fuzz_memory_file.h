// A file in memory for one fuzz input: the readers and writers open files
// by name, so each input becomes an anonymous memory file named
// /proc/self/fd/N. Nothing lands on any file system (not even /dev/shm),
// whatever way the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzfile {

class MemoryFile {
public:
    // Empty when `data` is null; holds `data` otherwise.
    MemoryFile(const uint8_t *data, size_t size) : fd_(memfd_create("qtp_fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) return;
        while (data && size > 0) {
            const ssize_t n = write(fd_, data, size);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                return;
            }
            data += n;
            size -= size_t(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    bool ok() const { return fd_ >= 0; }
    // The name to open it by; every open shares this one file.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace fuzzfile
