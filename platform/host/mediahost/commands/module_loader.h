// Finding and loading the QuickTime module qt_plugin.plg.
#pragma once

#include <string>

namespace mediahost {

inline constexpr const char *kModuleFileName = "qt_plugin.plg";
inline constexpr const char *kModuleDirEnvironment = "MEDIAHOST_PLUGIN_DIR";

// The folder to load the module from: `optionDir` when not empty, else the
// MEDIAHOST_PLUGIN_DIR environment variable when set and not empty, else the
// folder of the running program.
std::string ModuleDirectory(const std::string &optionDir);

// Loads `directory`/qt_plugin.plg, binding its references to the host
// framework at once, and calls its plugin_open, which registers its records.
// The module stays loaded for the life of the process. On failure returns
// false with one plain line in `error` naming the file and what is wrong.
bool LoadModule(const std::string &directory, std::string *error);

}  // namespace mediahost
