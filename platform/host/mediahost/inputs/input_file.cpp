#include "platform/host/mediahost/inputs/input_file.h"

#include "platform/host/mediahost/command_line/process_setup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace mediahost {

std::unique_ptr<InputFile> InputFile::Open(const std::string &name, std::string *error) {
    std::unique_ptr<InputFile> in(new InputFile());
    in->name_ = name;
    if (name == "-") {
        if (StandardStreamWasClosed(STDIN_FILENO)) {
            *error = "standard input is closed";
            return nullptr;
        }
        // A descriptor of its own, for the readers' name; its flags are the
        // shell's too and stay as they are.
        in->fd_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    } else {
        // Read-only, and at once: a FIFO without a writer would hold a
        // blocking open forever, and a terminal must not become ours.
        in->fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (in->fd_ < 0 || fstat(in->fd_, &in->status_) != 0) {
        *error = strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(in->status_.st_mode)) {
        *error = "is a folder";
        return nullptr;
    }
    // Reads block from now on, but a FIFO's only once it has a writer.
    if (name != "-" && !S_ISFIFO(in->status_.st_mode))
        fcntl(in->fd_, F_SETFL, fcntl(in->fd_, F_GETFL) & ~O_NONBLOCK);
    in->read_path_ = "/proc/self/fd/" + std::to_string(in->fd_);
    return in;
}

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

std::string InputFile::Head(size_t size) const {
    std::string head(size, '\0');
    if (!IsFile()) return "";
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd_, &head[got], size - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    head.resize(got);
    return head;
}

bool InputFile::Is(const struct stat &other) const {
    return other.st_dev == status_.st_dev && other.st_ino == status_.st_ino;
}

bool InputFile::WaitForData(std::string *error) {
    if (name_ == "-" || !S_ISFIFO(status_.st_mode)) return true;
    // Opened without blocking, a FIFO reads as ended until a writer comes:
    // poll tells when one has written, or has come and gone.
    pollfd wait = {fd_, POLLIN, 0};
    while (poll(&wait, 1, -1) < 0) {
        if (errno != EINTR) {
            *error = strerror(errno);
            return false;
        }
    }
    if (fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = strerror(errno);
        return false;
    }
    return true;
}

}  // namespace mediahost
