// IN, opened once and read-only: by its name, or standard input for "-".
// Its kind is told from that descriptor, and every reader that comes later
// (the module, the host's own reader, the host's looks at the first picture
// and the clocks) opens that same file as /proc/self/fd/N, never IN's name
// again: a file renamed over IN meanwhile is not read, and nothing opens IN
// for writing. Messages name IN as the user typed it.
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>

namespace mediahost {

class InputFile {
public:
    // Opens `name` ("-": standard input) without waiting for a FIFO's writer
    // and without taking a terminal; null with `error` set ("No such file or
    // directory", "is a folder", ...) when it cannot be read.
    static std::unique_ptr<InputFile> Open(const std::string &name, std::string *error);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // As typed, for messages.
    const std::string &Name() const { return name_; }
    // The name every reader opens: /proc/self/fd/N of the one descriptor.
    const std::string &ReadPath() const { return read_path_; }
    const struct stat &Status() const { return status_; }
    // The one descriptor, for a reader that takes a descriptor rather than a name.
    int Descriptor() const { return fd_; }

    // A regular file (or a block device): it can be opened again through
    // ReadPath and read from anywhere by each reader.
    bool IsFile() const { return S_ISREG(status_.st_mode) || S_ISBLK(status_.st_mode); }
    // A pipe, FIFO, socket or character device: it can be read once, from
    // where it stands, by one reader only.
    bool IsStream() const { return !IsFile(); }
    // Standard input, a pipe or socket that was never a name.
    bool IsStandardInput() const { return name_ == "-"; }

    // Its first `size` bytes, for a file only (a stream's bytes belong to
    // its one reader); fewer when it is shorter.
    std::string Head(size_t size) const;

    // Whether `other` is this very file (same device and inode).
    bool Is(const struct stat &other) const;

    // For a stream about to be read: waits until a FIFO has a writer (its
    // data or its end), then reads block as they should. False when it
    // cannot be prepared.
    bool WaitForData(std::string *error);

private:
    InputFile() = default;

    std::string name_;
    std::string read_path_;
    int fd_ = -1;
    struct stat status_ = {};
};

}  // namespace mediahost
