// libFuzzer target: the input bytes are a movie file, read to its end
// through the input format "qt" and the module's decoders, as the host
// reads a file the user hands it.
#include "qt_plugin/plugin_records.h"
#include "read_through.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

AVInputFormat *g_qtFormat = nullptr;
std::string g_scratchTemplate;

// The reader opens files by name, so each input goes through a file; in
// memory-backed /dev/shm when there is one.
std::string ScratchFolder() {
    if (const char *dir = getenv("QTP_FUZZ_SCRATCH")) return dir;
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return "/tmp";
}

bool WriteAll(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A few bytes may claim pictures of any size; reading them is slow, not
// wrong. Bounded so that each input stays well inside the time limit under
// the sanitizers, while claimed sizes still pass through the whole header.
readthrough::ReadLimits Limits() {
    readthrough::ReadLimits limits;
    limits.maxPixelsPerPicture = 2048 * 2048;
    limits.maxPacketBytes = int64_t(256) << 20;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    PluginSlotFunction slot = nullptr;
    plugin_open(&slot);
    g_qtFormat = av_find_input_format("qt");
    if (!g_qtFormat) {
        fprintf(stderr, "the module registered no input format \"qt\"\n");
        abort();
    }
    // No extension: the demuxers are picked by the bytes alone, and nothing
    // in the name (".m3u8", ".sdp", a pattern) can steer them.
    g_scratchTemplate = ScratchFolder() + "/qtp_fuzz_XXXXXX";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = g_scratchTemplate;
    const int fd = mkostemp(&path[0], O_CLOEXEC);
    if (fd < 0) return 0;
    const bool written = WriteAll(fd, data, size);
    close(fd);
    if (written) readthrough::ReadThrough(g_qtFormat, path.c_str(), Limits());
    unlink(path.c_str());
    return 0;
}
