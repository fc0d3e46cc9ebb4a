#include "input_choice.h"

#include <cstdio>
#include <cstring>

namespace mediahost {

std::string DefaultInputFormat(const std::string &path) {
    unsigned char head[12] = {};
    size_t got = 0;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        got = fread(head, 1, sizeof head, f);
        fclose(f);
    }
    const bool y4m = got >= 10 && memcmp(head, "YUV4MPEG2 ", 10) == 0;
    const bool wav = got >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
    return y4m || wav ? "host" : "qt";
}

}  // namespace mediahost
