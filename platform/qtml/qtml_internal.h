// What the files of the QuickTime services stand-in share with each other.
// The reading side (movies made from existing files, drawing) and the
// writing side (new movie files, media edits, Standard Compression) each
// derive their own records from the bases below; the calls that apply to
// both dispatch through them. Sound converters have their own base
// (sound/sound_converter.h).
#pragma once

#include "quicktime/QuickTime.h"

#include <memory>
#include <string>
#include <vector>

// Objects behind QuickTime's opaque handles.
struct UserDataRecord {
    struct Item {
        OSType type;
        std::string text;
    };
    std::vector<Item> items;  // in the order they were added
};

struct MovieRecord {
    virtual ~MovieRecord() = default;
    UserDataRecord userData;
};

struct TrackRecord {
    virtual ~TrackRecord() = default;
};

struct MediaRecord {
    virtual ~MediaRecord() = default;
    virtual TimeValue64 Duration() const = 0;
    virtual TimeScale Scale() const = 0;
};

// A component instance: of the Standard Compression component, or a media's
// handler. Each kind answers the calls made for it and refuses the others'.
struct ComponentInstanceRecord {
    virtual ~ComponentInstanceRecord() = default;
    // QTGetComponentProperty's answer; a kind without properties has none.
    virtual ComponentResult GetProperty(ComponentPropertyClass, ComponentPropertyID, ByteCount,
                                        ComponentValuePtr, ByteCount *) const {
        return kQTPropertyNotSupportedErr;
    }
    // A media's handler belongs to its media: CloseComponent leaves it be.
    virtual bool OwnedByCaller() const { return true; }
};

// An open movie file, named by its reference number.
struct MovieFileRecord {
    virtual ~MovieFileRecord() = default;
};

// Sample description handles hold the description record (for sound 36 bytes
// in version 0 and 52 in version 1; for pictures the 86-byte image
// description), in the machine's byte order, followed by its extensions as
// atoms in file byte order: a big-endian 32-bit size that counts the 8-byte
// atom header, a big-endian 32-bit type, then the payload as the file holds
// it. descSize counts the record and its extensions.

namespace qtml {

// True while InitializeQTML and EnterMovies are both in force.
bool Started();

// The results GetMoviesError and MemError report.
void SetMoviesError(OSErr err);
void SetMemError(OSErr err);

// Movie file reference numbers, shared by OpenMovieFile and CreateMovieFile.
// CloseMovieFile destroys the record.
int16_t AddMovieFile(std::unique_ptr<MovieFileRecord> file);
MovieFileRecord *FindMovieFile(int16_t refNum);
bool RemoveMovieFile(int16_t refNum);

// The operating system's path of an FSSpec: its native path when
// it has one, else its Pascal name.
std::string SpecPath(const FSSpec &fsSpec);
// The File Manager result for an errno value of a failed file operation.
OSErr ErrorFromErrno(int error);

// Whether track status is to be QuickTime 7's (a test switch): no error
// before a track has played.
bool TrackStatusAsQuickTime7();

}  // namespace qtml
