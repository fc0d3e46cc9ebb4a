// Tracks the reader leaves out: a video or sound track that holds no samples
// or that no decoder reads. The rest of the movie still reads; the one line
// on standard error says which track went and why.
#include "reader/QTReader.h"

#include <cstdio>
#include <cstring>

namespace {

// The format code of a media's first sample description, 0 when there is
// none.
OSType MediaFormat(Media media) {
    Handle description = NewHandle(0);
    if (!description) return 0;
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    OSType format = 0;
    if (GetMoviesError() == noErr && *description &&
        GetHandleSize(description) >= Size(sizeof(SampleDescription))) {
        SampleDescription record;
        memcpy(&record, *description, sizeof record);
        format = OSType(record.dataFormat);
    }
    DisposeHandle(description);
    return format;
}

// A format code as the four characters it spells; '?' for bytes that are no
// printable characters.
void FormatText(OSType format, char text[5]) {
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(format >> (24 - 8 * i));
        text[i] = c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    text[4] = '\0';
}

}  // namespace

namespace {

// Why a track cannot be read, or null when it can.
const char *UnreadableReason(Track track, Media media) {
    if (GetMediaSampleCount(media) <= 0) return "has no samples";
    if (GetTrackStatus(track) != noErr) return "cannot be decoded";
    return nullptr;
}

}  // namespace

bool TrackIsReadable(Track track, Media media) { return !UnreadableReason(track, media); }

bool TrackCanBeRead(Track track, Media media, int32_t index, int32_t kind) {
    const char *reason = UnreadableReason(track, media);
    if (!reason) return true;
    const OSType format = MediaFormat(media);
    char text[5];
    FormatText(format, text);
    fprintf(stderr, "Track %d (%s, format %s%s%s) %s: it is left out.\n", int(index),
            kind == QT_KIND_VIDEO ? "video" : "sound", format ? "'" : "", format ? text : "unknown",
            format ? "'" : "", reason);
    return false;
}
