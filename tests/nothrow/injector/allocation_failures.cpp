#include "tests/nothrow/injector/allocation_failures.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <initializer_list>
#include <new>
#include <sys/auxv.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QTP_SANITIZED_NEW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QTP_SANITIZED_NEW 1
#endif

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_counted{0};
std::atomic<long> g_failAt{0};
std::atomic<bool> g_failed{false};
thread_local bool t_inside = false;

const void *BaseOf(const void *address) {
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

bool InTheRuntime(void *address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    for (const char *name : {"libstdc++", "libc.so", "libgcc_s"})
        if (strstr(info.dli_fname, name)) return true;
    return false;
}

// Whether the first caller outside this library and the C/C++ runtime is
// code of the program itself.
bool MadeByTheProgram() {
    static const void *self = BaseOf(reinterpret_cast<void *>(&MadeByTheProgram));
    // The program's own headers lie inside its image.
    static const void *program = BaseOf(reinterpret_cast<void *>(getauxval(AT_PHDR)));
    void *frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        const void *base = BaseOf(frames[i]);
        if (base == self || InTheRuntime(frames[i])) continue;
        return base != nullptr && base == program;
    }
    return false;
}

void *Allocate(size_t size) {
    if (g_armed.load() && !t_inside) {
        t_inside = true;
        const bool fail = MadeByTheProgram() && ++g_counted == g_failAt.load();
        t_inside = false;
        if (fail) {
            g_failed = true;
            throw std::bad_alloc();
        }
    }
    if (void *p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

#ifndef QTP_SANITIZED_NEW
void *operator new(size_t size) { return Allocate(size); }
void *operator new[](size_t size) { return Allocate(size); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
#endif

extern "C" {

bool AllocationFailuresWork() {
#ifdef QTP_SANITIZED_NEW
    return false;
#else
    return true;
#endif
}

void ArmAllocationFailure(long failAt) {
    void *frames[4];
    backtrace(frames, 4);  // loads the unwinder before anything is counted
    g_counted = 0;
    g_failed = false;
    g_failAt = failAt;
    g_armed = true;
}

void DisarmAllocationFailure() { g_armed = false; }
long AllocationsCounted() { return g_counted.load(); }
bool AllocationFailed() { return g_failed.load(); }

}  // extern "C"
