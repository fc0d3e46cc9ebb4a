// libFuzzer target: the input bytes are a movie file, read to its end
// through the input format "qt" and the module's decoders, as the host
// reads a file the user hands it.
#include "fuzz_memory_file.h"
#include "platform/qtml/qtml_testing.h"
#include "qt_plugin/plugin_records.h"
#include "tests/common/through_host/read_through.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

AVInputFormat *g_qtFormat = nullptr;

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
    // One thread for every decoder: the same input runs the same way each
    // time, so that a run of a fixed seed and count gives one result.
    QTMLTestSetCodecThreads(1);
    PluginSlotFunction slot = nullptr;
    plugin_open(&slot);
    g_qtFormat = av_find_input_format("qt");
    if (!g_qtFormat) {
        fprintf(stderr, "the module registered no input format \"qt\"\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Named without an extension: the demuxers are picked by the bytes
    // alone, and nothing in the name (".m3u8", ".sdp", a pattern) steers them.
    const fuzzfile::MemoryFile file(data, size);
    if (file.ok()) readthrough::ReadThrough(g_qtFormat, file.path().c_str(), Limits());
    return 0;
}
