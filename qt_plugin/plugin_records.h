// The six records the module registers with the host, and the entry point.
#pragma once

#include "hostav/host_framework.h"

// Ignores its arguments and returns 0: the codecs' init and close, the
// demuxer's probe, and the function plugin_open hands back.
extern "C" int qt_nop();

// Codec records "mpeg4_qt" (video) and "mpeg4aac_qt" (audio).
extern AVCodec mpeg4_qt_encoder;
extern AVCodec mpeg4_qt_decoder;
extern AVCodec mpeg4aac_qt_encoder;
extern AVCodec mpeg4aac_qt_decoder;

// Format records "qt", each defined at the end of the file of its callbacks
// (demuxer.cpp, muxer.cpp), which only the record reaches.
extern AVOutputFormat qt_muxer;
extern AVInputFormat qt_demuxer;

// The slot plugin_open fills: one function that returns an integer.
typedef int (*PluginSlotFunction)();

// Hands back qt_nop in *slot and registers the six records; always 0.
extern "C" __attribute__((visibility("default"))) int plugin_open(PluginSlotFunction *slot);

// qt_nop as a callback of any field's type. Calling a function through a
// pointer of another type is undefined behaviour (UndefinedBehaviorSanitizer
// stops on it), so each field gets a do-nothing function of its own type
// that ignores its arguments and returns what qt_nop returns.
template <typename Callback>
struct NopOfType;

template <typename Result, typename... Args>
struct NopOfType<Result (*)(Args...)> {
    static Result Call(Args...) { return Result(qt_nop()); }
};

template <typename Callback>
Callback NopCallback() {
    return &NopOfType<Callback>::Call;
}
