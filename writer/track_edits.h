// Putting a media written by the writer into its track.
#pragma once

#include "quicktime/QuickTime.h"

// The longest media InsertWholeMedia can show: QuickTime's edit calls take
// 32-bit media times, so a media goes in as at most two pieces, the second
// starting at INT32_MAX.
constexpr TimeValue64 kLongestInsertableMedia = TimeValue64(INT32_MAX) * 2;

// Shows the whole media from the track's start at normal rate, in pieces of
// at most INT32_MAX media units; kQTTimeValueTooBigErr for a media longer
// than kLongestInsertableMedia (nothing is inserted then).
OSErr InsertWholeMedia(Track track, Media media);
