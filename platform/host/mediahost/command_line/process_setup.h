// What the program settles about its own process before anything else runs:
// standard descriptors that exist, and write failures that are reported
// rather than fatal.
#pragma once

namespace mediahost {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes its number (a movie opened as descriptor 2
// would receive the progress lines), and ignores SIGPIPE and SIGXFSZ, so
// that a write to a closed pipe or past the file-size limit fails with EPIPE
// or EFBIG and is told in one line, instead of killing the program. Called
// first thing in main.
void PrepareProcess();

// Whether standard input or output (0 or 1) was closed when the program
// started: reading from it or writing the media to it cannot be done.
bool StandardStreamWasClosed(int fd);

}  // namespace mediahost
