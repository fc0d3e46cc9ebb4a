// A movie file opened by OpenMovieFile: its path and the descriptor that
// holds it open with the permission asked for. A movie made from it reads
// that descriptor's file, never the path again.
#pragma once

#include "platform/qtml/qtml_internal.h"

#include <string>

namespace qtml {

struct OpenedMovieFile : MovieFileRecord {
    OpenedMovieFile(std::string filePath, int descriptor, bool canWrite)
        : path(std::move(filePath)), fd(descriptor), writable(canWrite) {}
    ~OpenedMovieFile() override;

    std::string path;
    int fd;
    bool writable;
};

}  // namespace qtml
