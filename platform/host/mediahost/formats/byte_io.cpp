#include "platform/host/mediahost/formats/byte_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {
namespace {

constexpr int kBufferSize = 1 << 16;
// What a pipe to the reader may hold. A picture is written in one call; a
// pipe of the usual 64 KiB takes it in pieces, each a round of waking the
// reader and waiting for it, which makes a reader that reads in small
// pieces (a script, a player) take twice as long. 1 MiB is the most an
// unprivileged process may ask for by default.
constexpr int kPipeSize = 1 << 20;

struct FdTarget {
    int fd = -1;
    int error = 0;  // errno of the first failed write
    bool discarding = false;  // writes go nowhere
};

int WriteAll(void *opaque, uint8_t *buf, int size) {
    auto *target = static_cast<FdTarget *>(opaque);
    if (target->discarding) return size;
    int done = 0;
    while (done < size) {
        const ssize_t n = write(target->fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (target->error == 0) target->error = n < 0 ? errno : EIO;
            return -1;
        }
        done += static_cast<int>(n);
    }
    return done;
}

int64_t SeekFd(void *opaque, int64_t offset, int whence) {
    return lseek(static_cast<FdTarget *>(opaque)->fd, offset, whence);
}

}  // namespace

bool ByteIOOpen(ByteIOContext *pb, int fd) {
    *pb = ByteIOContext{};
    auto *target = new FdTarget{fd};
    pb->buffer = static_cast<unsigned char *>(malloc(kBufferSize));
    if (!pb->buffer) {
        delete target;
        return false;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    // A pipe that cannot grow (a limit on the user's pipes) works as it is.
    if (known && S_ISFIFO(st.st_mode) && fcntl(fd, F_GETPIPE_SZ) < kPipeSize)
        fcntl(fd, F_SETPIPE_SZ, kPipeSize);
    pb->buffer_size = kBufferSize;
    pb->buf_ptr = pb->buffer;
    pb->buf_end = pb->buffer + kBufferSize;
    pb->opaque = target;
    pb->write_packet = WriteAll;
    pb->seek = regular ? SeekFd : nullptr;
    pb->pos = regular ? lseek(fd, 0, SEEK_CUR) : 0;
    pb->write_flag = 1;
    pb->is_streamed = regular ? 0 : 1;
    return true;
}

bool ByteIOFlush(ByteIOContext *pb) {
    const int pending = static_cast<int>(pb->buf_ptr - pb->buffer);
    if (pending > 0 && pb->write_packet(pb->opaque, pb->buffer, pending) != pending)
        pb->eof_reached = 1;  // remembered as the write error
    pb->buf_ptr = pb->buffer;
    return ByteIOOk(pb);
}

bool ByteIOClose(ByteIOContext *pb) {
    if (!pb->buffer) return true;
    const bool ok = ByteIOFlush(pb);
    free(pb->buffer);
    delete static_cast<FdTarget *>(pb->opaque);
    *pb = ByteIOContext{};
    return ok;
}

namespace {

// Hands `size` bytes to the file as they are; a failed write is remembered.
void WriteThrough(ByteIOContext *pb, const uint8_t *bytes, size_t size) {
    constexpr size_t kLargestCall = size_t(1) << 30;  // write_packet counts in int
    while (size > 0) {
        const int n = static_cast<int>(size < kLargestCall ? size : kLargestCall);
        if (pb->write_packet(pb->opaque, const_cast<uint8_t *>(bytes), n) != n) pb->eof_reached = 1;
        pb->pos += n;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

void ByteIOWrite(ByteIOContext *pb, const void *data, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    // A block as large as the buffer (a whole picture) would only pass
    // through it: what is buffered goes first, then the block itself.
    if (size >= static_cast<size_t>(pb->buffer_size)) {
        ByteIOFlush(pb);
        WriteThrough(pb, bytes, size);
        return;
    }
    while (size > 0) {
        const size_t room = static_cast<size_t>(pb->buf_end - pb->buf_ptr);
        if (room == 0) {
            ByteIOFlush(pb);
            continue;
        }
        const size_t n = size < room ? size : room;
        memcpy(pb->buf_ptr, bytes, n);
        pb->buf_ptr += n;
        pb->pos += static_cast<int64_t>(n);
        bytes += n;
        size -= n;
    }
}

void ByteIOWriteLe16(ByteIOContext *pb, uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    ByteIOWrite(pb, b, 2);
}

void ByteIOWriteLe32(ByteIOContext *pb, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    ByteIOWrite(pb, b, 4);
}

int64_t ByteIOSeek(ByteIOContext *pb, int64_t offset) {
    if (!pb->seek) return -1;
    ByteIOFlush(pb);
    const int64_t at = pb->seek(pb->opaque, offset, SEEK_SET);
    if (at >= 0) pb->pos = at;
    return at;
}

void ByteIODiscard(ByteIOContext *pb) {
    if (!pb->buffer) return;
    pb->buf_ptr = pb->buffer;
    static_cast<FdTarget *>(pb->opaque)->discarding = true;
}

bool ByteIOOk(const ByteIOContext *pb) { return pb->eof_reached == 0; }

int ByteIOError(const ByteIOContext *pb) {
    return pb->opaque ? static_cast<const FdTarget *>(pb->opaque)->error : 0;
}

}  // namespace mediahost
