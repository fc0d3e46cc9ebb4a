// Not a QuickTime 7 component: the interface of a movie import component
// that rebuilds the index of a recording that lost it, which a QuickTime
// installation may well lack. Callers open it by its type and subtype with
// OpenDefaultComponent and do without it when that finds none.
//
// Its settings (MovieImportSetSettingsFromAtomContainer) are leaf atoms of
// the container's root; all numbers big-endian, as QuickTime stores them.
#pragma once

#include "quicktime/QuickTimeComponents.h"

enum {
    kMovieRepairImporterSubType = QT_FOURCC('r', 'p', 'a', 'r'),
    // The reference movie, recorded with the same settings, whose tracks'
    // descriptions and layout the repair follows: its data reference's type
    // (4 bytes) and then the data reference's bytes. Without it the
    // importer repairs what the recording says of itself.
    kMovieRepairReferenceAtom = QT_FOURCC('r', 'r', 'e', 'f'),
    // Without a reference: the pictures' rate, a numerator and a
    // denominator of 4 bytes each.
    kMovieRepairPictureRateAtom = QT_FOURCC('r', 'a', 't', 'e'),
    // Without a reference: the layout of the uncompressed sound between
    // the pictures, as text, FORMAT[:RATE[:CHANNELS]] with FORMAT one of
    // s16le, s16be, s24le, s24be, s32le, s32be, u8, s8, f32le, f32be,
    // f64le, f64be, mulaw, alaw (the parts not given are guessed).
    kMovieRepairSoundFormatAtom = QT_FOURCC('a', 'f', 'm', 't'),
};
