// The results that GetMoviesError and MemError report: the latest Movie
// Toolbox and Memory Manager results of the calling thread.
#include "platform/qtml/qtml_internal.h"

namespace {
thread_local OSErr t_moviesError = noErr;
thread_local OSErr t_memError = noErr;
}  // namespace

namespace qtml {
void SetMoviesError(OSErr err) { t_moviesError = err; }
void SetMemError(OSErr err) { t_memError = err; }
}  // namespace qtml

extern "C" {
OSErr GetMoviesError(void) { return t_moviesError; }
OSErr MemError(void) { return t_memError; }
}  // extern "C"
