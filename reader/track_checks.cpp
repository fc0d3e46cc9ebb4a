// Tracks the reader cannot read: a video or sound track whose media lies in
// another file, that holds no samples or that no decoder reads. Such a track is still described, with
// why it is not read; the rest of the movie reads without it, and one line
// on standard error says which track went and why.
#include "reader/QTReader.h"

#include <cstdio>
#include <cstring>

OSType MediaFormatCode(Media media) {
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

void FormatCodeText(OSType format, char text[5]) {
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(format >> (24 - 8 * i));
        text[i] = c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    text[4] = '\0';
}

namespace {

// Whether the media's handler says its samples are protected and not to be
// played here; a handler that knows no protection protects nothing.
bool ProtectedAndNotAuthorized(Media media) {
    MediaHandler handler = GetMediaHandler(media);
    if (!handler) return false;
    Boolean isProtected = false, isAuthorized = false;
    ByteCount used = 0;
    if (QTGetComponentProperty(handler, kQTPropertyClass_DRM, kQTDRMPropertyID_IsProtected,
                               sizeof isProtected, &isProtected, &used) != noErr ||
        !isProtected)
        return false;
    if (QTGetComponentProperty(handler, kQTPropertyClass_DRM, kQTDRMPropertyID_IsAuthorized,
                               sizeof isAuthorized, &isAuthorized, &used) != noErr)
        return true;
    return !isAuthorized;
}

}  // namespace

TrackProblem FindTrackProblem(Track track, Media media, int32_t kind) {
    // Media in a file QuickTime cannot resolve has no samples to be had: the
    // track met that error as the movie was made.
    if (GetTrackStatus(track) == couldNotResolveDataRef) return TrackProblem::MediaElsewhere;
    if (GetMediaSampleCount(media) <= 0) return TrackProblem::NoSamples;
    if (ProtectedAndNotAuthorized(media)) return TrackProblem::Encrypted;
    if (!TrackHasDecompressor(track, media, kind)) return TrackProblem::NoDecoder;
    return TrackProblem::None;
}

void DescribeTrackProblem(TrackProblem problem, Media media, char *out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (problem == TrackProblem::MediaElsewhere) {
        snprintf(out, size, "its media is in another file");
    } else if (problem == TrackProblem::NoSamples) {
        snprintf(out, size, "no samples");
    } else if (problem == TrackProblem::Encrypted) {
        snprintf(out, size, "encrypted");
    } else if (problem == TrackProblem::TooWide) {
        snprintf(out, size, "QuickTime draws pictures up to %d wide", kWidestDrawnPicture);
    } else if (problem == TrackProblem::NoBox) {
        snprintf(out, size, "QuickTime draws pictures up to %dx32767", kWidestDrawnPicture);
    } else if (problem == TrackProblem::NoDecoder) {
        const OSType format = MediaFormatCode(media);
        char text[5];
        FormatCodeText(format, text);
        if (format) snprintf(out, size, "no decoder for '%s'", text);
        else snprintf(out, size, "no decoder for its format");
    }
}

void WarnTrackLeftOut(int32_t index, int32_t kind, Media media, TrackProblem problem) {
    if (problem == TrackProblem::None) return;
    const OSType format = MediaFormatCode(media);
    char text[5];
    FormatCodeText(format, text);
    char reason[96];
    if (problem == TrackProblem::MediaElsewhere) {
        snprintf(reason, sizeof reason, "has its media in another file, which is not opened");
    } else if (problem == TrackProblem::NoSamples) {
        snprintf(reason, sizeof reason, "has no samples");
    } else if (problem == TrackProblem::Encrypted) {
        snprintf(reason, sizeof reason, "is encrypted");
    } else if (problem == TrackProblem::NoDecoder) {
        snprintf(reason, sizeof reason, "cannot be decoded");
    } else {
        char limit[48];
        DescribeTrackProblem(problem, media, limit, sizeof limit);
        snprintf(reason, sizeof reason, "cannot be drawn (%s)", limit);
    }
    fprintf(stderr, "Track %d (%s, format %s%s%s) %s: it is left out.\n", int(index),
            kind == QT_KIND_VIDEO ? "video" : "sound", format ? "'" : "", format ? text : "unknown",
            format ? "'" : "", reason);
}
