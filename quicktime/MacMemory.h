// Memory Manager: pointer blocks and relocatable handles.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
void MoveHHi(Handle h);
// Copies `size` bytes from `srcPtr` into the handle, resizing it to `size`.
OSErr PtrToXHand(const void *srcPtr, Handle dstHndl, Size size);

void BlockMoveData(const void *srcPtr, void *destPtr, Size byteCount);

// Result of the latest Memory Manager call.
OSErr MemError(void);

#ifdef __cplusplus
}
#endif
