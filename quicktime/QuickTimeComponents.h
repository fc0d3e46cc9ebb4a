// Movie import components: an importer, opened by its type and subtype,
// turns data of a kind it knows into a movie's tracks.
#pragma once

#include "quicktime/Movies.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef ComponentInstance MovieImportComponent;

enum { MovieImportType = QT_FOURCC('e', 'a', 't', ' ') };

// MovieImportDataRef's inFlags and outFlags.
enum {
    movieImportCreateTrack = 1 << 0,
    movieImportResultUsedMultipleTracks = 1 << 3,
};

// Gives the importer its settings, as its MovieImportGetSettingsAsAtomContainer
// would hand them back; what they hold is the importer's own.
ComponentResult MovieImportSetSettingsFromAtomContainer(MovieImportComponent ci, QTAtomContainer settings);

// Imports the data `dataRef` names into `theMovie` at `atTime`; with
// movieImportCreateTrack into tracks of its own. `addedDuration` receives
// the movie time added; a null out-argument is not asked for.
ComponentResult MovieImportDataRef(MovieImportComponent ci, Handle dataRef, OSType dataRefType, Movie theMovie,
                                   Track targetTrack, Track *usedTrack, TimeValue atTime, TimeValue *addedDuration,
                                   int32_t inFlags, int32_t *outFlags);

#ifdef __cplusplus
}
#endif
