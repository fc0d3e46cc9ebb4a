// Test hooks of the QuickTime services stand-in: make start-up fail, as on a
// machine without QuickTime, to reach the callers' "not installed" paths;
// count the sample bytes held in memory.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// From now on InitializeQTML returns `initializeErr` and EnterMovies returns
// `enterErr` (0 lets the call succeed). Both 0 restores normal behaviour.
void QTMLTestSetStartupFailure(OSErr initializeErr, OSErr enterErr);

// Current start-up counts, for tests that check balanced start-up.
int32_t QTMLTestInitializeCount(void);
int32_t QTMLTestEnterCount(void);

// Media sample bytes held in memory right now, and the most held at once
// since the last reset (which starts the peak again from what is held now).
int64_t QTMLTestHeldSampleBytes(void);
int64_t QTMLTestPeakHeldSampleBytes(void);
void QTMLTestResetPeakHeldSampleBytes(void);

#ifdef __cplusplus
}
#endif
