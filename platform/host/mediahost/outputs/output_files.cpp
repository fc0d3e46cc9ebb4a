#include "platform/host/mediahost/outputs/output_files.h"

#include <cstring>
#include <random>
#include <sys/types.h>
#include <unistd.h>

namespace mediahost {
namespace output_files {

std::string Describe(const std::string &path, const char *what, int error) {
    return path + ": " + what + " (" + strerror(error) + ")";
}

bool CopyFdToFd(int in, int out) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = pread(in, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        at += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

std::string RandomName(std::string pattern) {
    static std::random_device device;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const auto x = pattern.rfind("XXXXXX");
    for (size_t i = 0; i < 6; ++i) pattern[x + i] = kLetters[device() % 36];
    return pattern;
}

}  // namespace output_files
}  // namespace mediahost
