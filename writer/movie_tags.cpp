// The movie's tags, stored as text items of its user data.
#include "writer/QTWriter.h"

#include <cstdio>
#include <cstring>

int CQTWriter::AddTextTag(OSType type, const char *text) {
    if (!movie || !text) return -1;
    const size_t length = strlen(text);
    if (length == 0) return 0;  // an empty text is no tag
    Handle data = NewHandle(static_cast<Size>(length));
    if (!data) {
        lastError = memFullErr;
        printf("tag error\n");
        return -1;
    }
    memcpy(*data, text, length);
    UserData userData = GetMovieUserData(movie);
    // Item 1 of the type: a second call replaces the first text.
    lastError = AddUserDataText(userData, data, type, 1, 0);
    DisposeHandle(data);
    if (lastError != noErr) {
        printf("tag error\n");
        return -1;
    }
    return 0;
}
