#include "platform/host/mediahost/command_line/process_setup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mediahost {
namespace {

bool g_closed[3] = {false, false, false};

}  // namespace

void PrepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        g_closed[fd] = true;
        // The lowest free number is this one, the lower ones being open.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd <= 2 && g_closed[fd]; }

}  // namespace mediahost
