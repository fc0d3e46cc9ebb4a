// Makes one of the module's allocations fail: a library of its own that
// replaces operator new for the whole process. While armed it counts the
// allocations made by code of the test program itself (where the module's
// objects are linked), through the C/C++ runtime or not, and throws
// std::bad_alloc for the one numbered `failAt`; allocations of the other
// libraries (the QuickTime services, the host's framework, FFmpeg) are left
// alone. Beside the sanitizers, which own operator new, it replaces nothing
// and AllocationFailuresWork() says so.
#pragma once

extern "C" {

bool AllocationFailuresWork();
void ArmAllocationFailure(long failAt);  // 0: count, fail none
void DisarmAllocationFailure();
long AllocationsCounted();               // since the last arming
bool AllocationFailed();                 // since the last arming
}
