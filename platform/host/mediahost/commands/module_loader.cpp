#include "platform/host/mediahost/commands/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {

namespace {

// The slot plugin_open fills with a function returning an integer.
typedef int (*ModuleSlotFunction)();
typedef int (*PluginOpenFunction)(ModuleSlotFunction *slot);

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string exe(path, size_t(length));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// The loader's last message, without the file name it usually starts with
// (the caller names the file already).
std::string DlError(const std::string &path) {
    const char *message = dlerror();
    std::string text = message ? message : "unknown error";
    const std::string prefix = path + ": ";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return text;
}

}  // namespace

std::string ModuleDirectory(const std::string &optionDir) {
    if (!optionDir.empty()) return optionDir;
    const char *fromEnvironment = getenv(kModuleDirEnvironment);
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return ProgramDirectory();
}

bool LoadModule(const std::string &directory, std::string *error) {
    const std::string path = directory + "/" + kModuleFileName;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) *error = "module not found: " + path;
        return false;
    }
    // RTLD_NOW: a module whose host references cannot be bound fails here,
    // not in the middle of a conversion.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = "cannot load module " + path + ": " + DlError(path);
        return false;
    }
    auto open = reinterpret_cast<PluginOpenFunction>(dlsym(handle, "plugin_open"));
    if (!open) {
        if (error) *error = "module " + path + " has no export plugin_open";
        dlclose(handle);
        return false;
    }
    // The slot's function is of no further use to this host; the module
    // only promises that it is callable.
    ModuleSlotFunction slot = nullptr;
    open(&slot);
    // Never unloaded: the registered records live inside the module.
    return true;
}

}  // namespace mediahost
