#include "input_choice.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace mediahost {

std::string DefaultInputFormat(const std::string &path) {
    unsigned char head[12] = {};
    size_t got = 0;
    // Only a regular file is looked at: reading a FIFO's first bytes would
    // take them from the reader that opens it next (and wait for a writer).
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "qt";
    if (FILE *f = fopen(path.c_str(), "rb")) {
        got = fread(head, 1, sizeof head, f);
        fclose(f);
    }
    const bool y4m = got >= 10 && memcmp(head, "YUV4MPEG2 ", 10) == 0;
    const bool wav = got >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
    return y4m || wav ? "host" : "qt";
}

bool IsStreamOnlyInput(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

}  // namespace mediahost
