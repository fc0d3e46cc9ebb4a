// The Gestalt Manager: what the system and its services say of themselves,
// one selector at a time.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    gestaltUndefSelectorErr = -5551,  // no one answers this selector
};

// The answer to `selector` in *response; gestaltUndefSelectorErr for a
// selector nothing answers.
OSErr Gestalt(OSType selector, SInt32 *response);

#ifdef __cplusplus
}
#endif
