// The instruction sets that vector kernels come in, and whether this build
// and this processor run them: the one way the picture layout's conversions
// and the services' own conversions pick their kernels.
#pragma once

namespace pixel_layout {

enum class KernelSet { Plain, Sse2, Avx2 };

// Whether kernels of `set` are built here and this processor runs them.
inline bool CanRun(KernelSet set) {
    switch (set) {
    case KernelSet::Plain:
        return true;
    case KernelSet::Sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case KernelSet::Avx2:
#if defined(__x86_64__) || defined(__i386__)
        // A library may be asked before libgcc's own start-up has run; the
        // call is idempotent. The check includes the system's support for
        // AVX state.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

}  // namespace pixel_layout
