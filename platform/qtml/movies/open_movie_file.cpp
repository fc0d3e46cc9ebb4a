// OpenMovieFile: opens an existing file with the operating system's own
// permissions, so a write-protected file refuses read-write access.
#include "platform/qtml/movies/opened_movie_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtml {
OpenedMovieFile::~OpenedMovieFile() {
    if (fd >= 0) close(fd);
}
}  // namespace qtml

namespace {

OSErr Fail(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

// Opens `path`; fsCurPerm takes read-write when it can, read-only otherwise.
// Without blocking: a FIFO with no writer (or a terminal) would otherwise
// hold the open forever, and only regular files are movie files.
int OpenWithPermission(const std::string &path, SInt8 permission, bool *writable) {
    const bool wantsWrite = permission == fsWrPerm || permission == fsRdWrPerm;
    if (wantsWrite || permission == fsCurPerm) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || wantsWrite) {
            *writable = fd >= 0;
            return fd;
        }
    }
    *writable = false;
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

}  // namespace

extern "C" {

OSErr OpenMovieFile(const FSSpec *fileSpec, int16_t *resRefNum, SInt8 permission) {
    if (resRefNum) *resRefNum = -1;
    if (!fileSpec || !resRefNum) return Fail(paramErr);
    if (!qtml::Started()) return Fail(movieToolboxUninitialized);
    if (permission < fsCurPerm || permission > fsRdWrPerm) return Fail(paramErr);

    const std::string path = qtml::SpecPath(*fileSpec);
    if (path.empty()) return Fail(bdNamErr);
    bool writable = false;
    const int fd = OpenWithPermission(path, permission, &writable);
    if (fd < 0) return Fail(qtml::ErrorFromErrno(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return Fail(fnfErr);
    }
    const int16_t refNum =
        qtml::AddMovieFile(std::make_unique<qtml::OpenedMovieFile>(path, fd, writable));
    if (refNum == 0) return Fail(memFullErr);  // the descriptor went with the record
    *resRefNum = refNum;
    return Fail(noErr);
}

}  // extern "C"
