// Start-up and shut-down, counted per process, and the test hooks that make
// start-up fail as on a machine without QuickTime.
#include "platform/qtml/qtml_internal.h"
#include "platform/qtml/qtml_testing.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_initializeCount{0};
std::atomic<int32_t> g_enterCount{0};
std::atomic<OSErr> g_initializeFailure{noErr};
std::atomic<OSErr> g_enterFailure{noErr};

// Takes one count away, never below zero: a shut-down without a matching
// start-up does nothing.
void Release(std::atomic<int32_t> &count) {
    int32_t current = count.load();
    while (current > 0 && !count.compare_exchange_weak(current, current - 1)) {
    }
}

}  // namespace

namespace qtml {

bool Started() { return g_initializeCount.load() > 0 && g_enterCount.load() > 0; }

}  // namespace qtml

extern "C" {

OSErr InitializeQTML(int32_t) {
    const OSErr failure = g_initializeFailure.load();
    if (failure != noErr) return failure;
    ++g_initializeCount;
    return noErr;
}

void TerminateQTML(void) { Release(g_initializeCount); }

OSErr EnterMovies(void) {
    const OSErr failure = g_enterFailure.load();
    OSErr err = failure;
    if (err == noErr && g_initializeCount.load() == 0) err = movieToolboxUninitialized;
    if (err == noErr) ++g_enterCount;
    qtml::SetMoviesError(err);
    return err;
}

void ExitMovies(void) { Release(g_enterCount); }

void QTMLTestSetStartupFailure(OSErr initializeErr, OSErr enterErr) {
    g_initializeFailure = initializeErr;
    g_enterFailure = enterErr;
}

int32_t QTMLTestInitializeCount(void) { return g_initializeCount.load(); }
int32_t QTMLTestEnterCount(void) { return g_enterCount.load(); }

}  // extern "C"
