// The six records the module registers with the host, and the entry point.
#pragma once

#include "host_framework.h"
#include "qt_plugin/format_callbacks.h"

// Codec records "mpeg4_qt" (video) and "mpeg4aac_qt" (audio).
extern AVCodec mpeg4_qt_encoder;
extern AVCodec mpeg4_qt_decoder;
extern AVCodec mpeg4aac_qt_encoder;
extern AVCodec mpeg4aac_qt_decoder;

// Format records "qt".
extern AVOutputFormat qt_muxer;
extern AVInputFormat qt_demuxer;

// The slot plugin_open fills: one function that returns an integer.
typedef int (*PluginSlotFunction)();

// Hands back qt_nop in *slot and registers the six records; always 0.
extern "C" __attribute__((visibility("default"))) int plugin_open(PluginSlotFunction *slot);

// qt_nop as a callback of any field's type. qt_nop is one C function that
// ignores its arguments; the host's C calling convention lets the caller pass
// arguments a function does not look at, so one function serves every
// do-nothing field (codec init and close, probe, seek). The detour through
// void (*)() is the compiler's accepted form of a generic function pointer.
template <typename Callback>
Callback NopCallback() {
    return reinterpret_cast<Callback>(reinterpret_cast<void (*)()>(&qt_nop));
}
