// Test hooks of the QuickTime services stand-in: make start-up fail, as on a
// machine without QuickTime, to reach the callers' "not installed" paths;
// count the sample bytes held in memory, and the decoders extraction begins;
// make the sound converters behave as QuickTime 7's, to reach the callers'
// fallbacks.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// From now on InitializeQTML returns `initializeErr` and EnterMovies returns
// `enterErr` (0 lets the call succeed). Both 0 restores normal behaviour.
void QTMLTestSetStartupFailure(OSErr initializeErr, OSErr enterErr);

// Current start-up counts, for tests that check balanced start-up.
int32_t QTMLTestInitializeCount(void);
int32_t QTMLTestEnterCount(void);

// Media sample bytes held in memory right now, and the most held at once
// since the last reset (which starts the peak again from what is held now).
int64_t QTMLTestHeldSampleBytes(void);
int64_t QTMLTestPeakHeldSampleBytes(void);
void QTMLTestResetPeakHeldSampleBytes(void);

// From now on (on != 0) track status is QuickTime 7's: Gestalt does not
// answer the services' own selector 'qsTS', and GetTrackStatus reports no
// error of a track before it has played (then the error it met drawing).
void QTMLTestSetQuickTime7TrackStatus(int on);

// From now on movies made from files give their sound media the media type
// `type` instead of 'soun' (0 restores it), as QuickTime's importers give
// muxed or streamed sound ('MPEG', 'strm'); the media keeps the audio
// characteristic and its sound descriptions.
void QTMLTestSetSoundMediaType(OSType type);

// Non-zero: from now on movies made from QuickTime files take their sample
// tables from a pass over every packet, as other files' do, instead of from
// libavformat's index and the file's atoms; 0 restores the index.
void QTMLTestSetTablesFromPackets(int on);
// Tracks whose sample table was made from libavformat's index since the
// process started.
int64_t QTMLTestTablesFromIndex(void);

// Decoders made to draw a movie's pictures, and sound converters opened to
// decompress sound, since the process started: a kind of extraction that
// never began made none.
int64_t QTMLTestVideoDecodersMade(void);
int64_t QTMLTestSoundDecodersOpened(void);
// From now on the services' decoders and encoders use `count` threads, and
// with 1 none of the services' own threads either (a decoder running ahead,
// a second channel coded beside the first), so that every run of an input
// is the same; 0 restores as many as suit the machine.
void QTMLTestSetCodecThreads(int count);

// Non-zero: from now on sound converters behave as QuickTime 7's where this
// library's offer more (sound_converter_extensions.h): an output rate of 0 is
// refused (paramErr) and the selectors 'slsb' and 'rprp' are unknown
// (siUnknownInfoType). 0 restores this library's converters.
void QTMLTestSetQuickTime7SoundConverters(int on);

#ifdef __cplusplus
}
#endif
