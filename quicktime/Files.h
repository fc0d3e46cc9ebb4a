// File Manager specifications and Pascal strings.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
};

enum { smCurrentScript = -2 };

// Converts a NUL-terminated string in place into a length-prefixed one
// (at most 255 characters) and returns it.
StringPtr c2pstr(char *aStr);
// Converts a length-prefixed string in place into a NUL-terminated one.
char *p2cstr(StringPtr aStr);

// A specification for `fileName`; with volume and directory 0 the name is the
// whole path. Returns fnfErr (with the specification filled) when no such file
// exists yet, as QuickTime does for a file about to be created.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName,
                   FSSpec *fsSpec);

// A specification for a native path of any length up to QT_NATIVE_PATH_MAX - 1
// bytes; longer paths fail with bdNamErr. Returns fnfErr, with the
// specification filled, when the file does not exist yet.
OSErr NativePathNameToFSSpec(const char *inName, FSSpec *outFile, int32_t flags);

#ifdef __cplusplus
}
#endif
