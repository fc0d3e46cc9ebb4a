/*
 * Keeps one process-wide atomic flag, initially off; flipping it also changes what already open
 * decoders answer in GetInfo.
 */
#include "platform/qtml/sound/sound_converter_extensions.h"
#include "platform/qtml/qtml_testing.h"

#include <atomic>

namespace {
std::atomic<bool> g_asQuickTime7{false};
}  // namespace

namespace qtml {
bool SoundConvertersAsQuickTime7() { return g_asQuickTime7.load(); }
}  // namespace qtml

extern "C" void QTMLTestSetQuickTime7SoundConverters(int on) { g_asQuickTime7 = on != 0; }
