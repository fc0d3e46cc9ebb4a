/*
 * Appends a media to its track in one or two edits, reading GetMoviesError after the calls that
 * return a duration instead of an error code.
 */
#include "writer/track_edits.h"

#include <cstdint>

namespace {

constexpr Fixed kNormalRate = 0x10000;

}  // namespace

OSErr InsertWholeMedia(Track track, Media media) {
    const TimeValue64 length = GetMediaDecodeDuration(media);
    if (OSErr err = GetMoviesError()) return err;
    // A third piece would start at 4294967294, past what the 32-bit start time holds.
    if (length > kLongestInsertableMedia) return kQTTimeValueTooBigErr;
    TimeValue64 inserted = 0;
    // The test comes last, so an empty media still makes one insert call, of length 0.
    do {
        const TimeValue64 rest = length - inserted;
        // A length of 3000000000 gives pieces of 2147483647 and 852516353.
        const TimeValue piece = static_cast<TimeValue>(rest < INT32_MAX ? rest : INT32_MAX);
        // Each piece goes where the track ends so far, in movie time.
        const TimeValue trackEnd = GetTrackDuration(track);
        if (OSErr err = GetMoviesError()) return err;
        if (OSErr err = InsertMediaIntoTrack(track, trackEnd, static_cast<TimeValue>(inserted),
                                             piece, kNormalRate))
            return err;
        inserted += piece;
    } while (inserted < length);
    return noErr;
}
