// The host's stream records for the tracks of a movie: one stream per track,
// in the movie's track order, whatever its kind and whether it is read.
#pragma once

#include "hostav/host_framework.h"
#include "reader/QTReaderRecords.h"

#include <stddef.h>

// Copies a text into a fixed field of the host's records, cut to fit and
// always terminated. A cut never splits a UTF-8 character.
void CopyField(char *field, size_t fieldSize, const char *text);

template <size_t N>
void CopyField(char (&field)[N], const char *text) {
    CopyField(field, N, text);
}

// A media time in microseconds, rounded toward zero (down, for the times
// at or after the movie's start); a media without a time scale has no time.
int64_t MediaMicroseconds(int64_t time, int32_t timeScale);

// Adds the stream that describes `track`, its id the track's ID (none for
// cover art, or where the file gives its tracks none). False when the host
// makes no more streams.
bool AddTrackStream(AVFormatContext *s, const QTTrackInfo &track);
