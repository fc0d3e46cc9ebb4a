// Registers the module's records with the host framework once per process,
// as the host does after loading the module.
#pragma once

#include "qt_plugin/plugin_records.h"

namespace qtplugin_test {

// The slot plugin_open filled on that one call.
inline PluginSlotFunction RegisterModuleOnce() {
    static PluginSlotFunction slot = [] {
        PluginSlotFunction s = nullptr;
        plugin_open(&s);
        return s;
    }();
    return slot;
}

}  // namespace qtplugin_test
