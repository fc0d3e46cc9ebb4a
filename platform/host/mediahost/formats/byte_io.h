// The host's byte stream (ByteIOContext, embedded in a format context) over a
// file descriptor: buffered writes, seeks when the file allows them. The
// host's own muxers write through it; `pos` is the current write position.
#pragma once

#include "hostav/host_framework.h"

#include <cstddef>
#include <cstdint>

namespace mediahost {

// Points `pb` at `fd` (not owned). Seekable when `fd` is a regular file.
bool ByteIOOpen(ByteIOContext *pb, int fd);
// Writes out what is buffered and frees the buffer; false if a write failed.
bool ByteIOClose(ByteIOContext *pb);

void ByteIOWrite(ByteIOContext *pb, const void *data, size_t size);
void ByteIOWriteLe16(ByteIOContext *pb, uint16_t value);
void ByteIOWriteLe32(ByteIOContext *pb, uint32_t value);
// Like lseek with SEEK_SET; -1 when the stream cannot seek.
int64_t ByteIOSeek(ByteIOContext *pb, int64_t offset);
bool ByteIOFlush(ByteIOContext *pb);
// Drops what is buffered and every later write: a file abandoned before its
// data began leaves nothing behind on a pipe or terminal.
void ByteIODiscard(ByteIOContext *pb);
// False once any write has failed (the disk is full, the pipe closed).
bool ByteIOOk(const ByteIOContext *pb);
// The errno of the first failed write, 0 if none failed.
int ByteIOError(const ByteIOContext *pb);

}  // namespace mediahost
