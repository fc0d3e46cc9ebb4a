#include "platform/host/mediahost/reports/printed_lines.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace mediahost {
namespace {

std::atomic<bool> g_apart{false};
// Whether the last print left its line unfinished. The stream's own lock
// serialises the prints of all threads.
bool g_openLine = false;

bool WriteAll(const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

ssize_t WritePrint(void *, const char *data, size_t size) {
    if (size == 0) return 0;
    if (g_apart && g_openLine && data[0] != '\n' && !WriteAll("\n", 1)) return -1;
    if (!WriteAll(data, size)) return -1;
    g_openLine = data[size - 1] != '\n';
    return ssize_t(size);
}

}  // namespace

void InstallPrintedLines() {
    cookie_io_functions_t io = {};
    io.write = WritePrint;
    FILE *stream = fopencookie(nullptr, "w", io);
    if (!stream) return;  // standard output stays as it is
    // Unbuffered: one print, one write, so that each is seen on its own.
    setvbuf(stream, nullptr, _IONBF, 0);
    fflush(stdout);
    stdout = stream;
}

void KeepPrintedLinesApart(bool on) {
    fflush(stdout);
    flockfile(stdout);
    g_apart = on;
    g_openLine = false;
    funlockfile(stdout);
}

}  // namespace mediahost
