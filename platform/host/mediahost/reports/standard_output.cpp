#include "platform/host/mediahost/reports/standard_output.h"

#include "platform/host/mediahost/command_line/process_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace mediahost {

bool WriteStandardOutput(const std::string &text) {
    if (StandardStreamWasClosed(STDOUT_FILENO)) {
        fprintf(stderr, "mediahost: -: cannot write the output (standard output is closed)\n");
        return false;
    }
    errno = 0;
    const bool written = fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // A failed fwrite of a long text may leave nothing to flush: ferror tells.
    if (written && fflush(stdout) == 0 && !ferror(stdout)) return true;
    const int cause = errno;
    fprintf(stderr, "mediahost: -: cannot write the output (%s)\n",
            cause != 0 ? strerror(cause) : "write failed");
    return false;
}

}  // namespace mediahost
