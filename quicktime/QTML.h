// Start-up and shut-down of the QuickTime services. Start-up is counted per
// process: every successful InitializeQTML / EnterMovies is matched by one
// ExitMovies / TerminateQTML, and the services stay up while any count is
// held. A shut-down call without a matching start-up does nothing. While the
// services are not started, every other call fails with a non-zero result.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

OSErr InitializeQTML(int32_t flag);
void TerminateQTML(void);
OSErr EnterMovies(void);
void ExitMovies(void);

#ifdef __cplusplus
}
#endif
