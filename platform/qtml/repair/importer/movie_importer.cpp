/*
 * Implements the repair importer's component calls: settings are stored on the instance, and a
 * later MovieImportDataRef opens the recording they apply to, has RepairMovie work out a repaired
 * file and fills an empty movie from it. NewMovie makes the empty movie such an import needs. The
 * recording's descriptor passes to the movie once the repair succeeds, while a reference file is
 * open only during the repair. A failed import puts the movie back in its empty state.
 */
#include "platform/qtml/repair/importer/movie_importer.h"

#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/movies/movie_atoms.h"
#include "platform/qtml/playback/movie_drawer.h"
#include "platform/qtml/qtml_internal.h"
#include "platform/qtml/repair/importer/qt_atom_container.h"
#include "platform/qtml/repair/repair.h"
#include "quicktime/MovieRepairImporter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtml::repair {
namespace {

// What SetSettings stores and Import reads. A rate of 0/0 means none was given, which is why a
// given rate may hold no 0.
struct RepairImporter : ComponentInstanceRecord {
    bool hasReference = false;
    OSType referenceType = 0;
    std::vector<uint8_t> reference;  // the data reference's bytes
    uint32_t rateNum = 0, rateDen = 0;
    bool soundGiven = false;
    PcmLayout sound;  // its parts not given are 0
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path a data reference names: of a URL data reference, its bytes up to
// their closing 0.
std::string PathOfDataRef(const uint8_t *bytes, size_t size, OSType type) {
    if (type != URLDataHandlerSubType || size == 0) return "";
    size_t length = 0;
    while (length < size && bytes[length] != 0) ++length;
    if (length == size) return "";  // no closing 0
    return PathOfFileURL(std::string(reinterpret_cast<const char *>(bytes), length));
}

// Opens a file read-only, and only a regular file (never waiting on a FIFO);
// -1 with `err` set otherwise.
int OpenToRead(const std::string &path, OSErr *err) {
    // A data reference that names no path arrives here as an empty string, so this one test covers
    // a wrong type, a missing closing 0 and a malformed URL.
    if (path.empty()) {
        *err = couldNotResolveDataRef;
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *err = ErrorFromErrno(errno);
        return -1;
    }
    struct stat st;
    // The file type is checked on the open descriptor, not the path, so the answer is about the
    // very file that will be read. O_NONBLOCK was needed only for the open and is cleared again.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        *err = fnfErr;
        return -1;
    }
    return fd;
}

// A movie back as NewMovie made it, after an import that failed half way.
void Empty(FileMovie &movie) {
    movie.tracks.clear();
    movie.artwork.clear();
    movie.demuxer.reset();
    movie.repairedFile.reset();
    if (movie.fd >= 0) close(movie.fd);
    movie.fd = -1;
    movie.path.clear();
    movie.fileSize = -1;
    movie.duration = movie.samplesEnd = 0;
    movie.loadedUntil = -1;
    movie.box = Rect{0, 0, 0, 0};
}

ComponentResult SetSettings(RepairImporter &ci, QTAtomContainer settings) {
    if (!settings) return paramErr;
    // Everything is parsed into a scratch record first, so a bad setting returns an error with the
    // importer's earlier settings untouched.
    RepairImporter given;
    std::vector<uint8_t> bytes;
    if (RootLeafData(settings, kMovieRepairReferenceAtom, 1, &bytes)) {
        // The leaf holds a 4-byte data reference type, then the reference's bytes. With exactly 4
        // bytes the reference is empty; that is accepted here and fails at import with
        // couldNotResolveDataRef.
        if (bytes.size() < 4) return paramErr;
        given.hasReference = true;
        given.referenceType = Big32(bytes.data());
        given.reference.assign(bytes.begin() + 4, bytes.end());
    }
    if (RootLeafData(settings, kMovieRepairPictureRateAtom, 1, &bytes)) {
        // Numerator and denominator, each 32 bits big-endian: 00 00 75 30 00 00 03 E9 is
        // 30000/1001.
        if (bytes.size() != 8) return paramErr;
        given.rateNum = Big32(bytes.data());
        given.rateDen = Big32(bytes.data() + 4);
        if (given.rateNum == 0 || given.rateDen == 0) return paramErr;
    }
    if (RootLeafData(settings, kMovieRepairSoundFormatAtom, 1, &bytes)) {
        std::string why;
        if (!ParseAudioFormat(std::string(bytes.begin(), bytes.end()), &given.sound, &why)) return paramErr;
        given.soundGiven = true;
    }
    // Replaces the whole set: a setting absent from this container goes back to not given, even if
    // an earlier call had set it.
    ci.hasReference = given.hasReference;
    ci.referenceType = given.referenceType;
    ci.reference = std::move(given.reference);
    ci.rateNum = given.rateNum;
    ci.rateDen = given.rateDen;
    ci.soundGiven = given.soundGiven;
    ci.sound = given.sound;
    return noErr;
}

// Expects a data reference already checked for null and a movie without file or tracks, as
// MovieImportDataRef makes sure. Until the movie takes `broken`, each early return has to close it
// here.
ComponentResult Import(const RepairImporter &ci, Handle dataRef, OSType dataRefType, FileMovie &movie,
                       Track *usedTrack, TimeValue *addedDuration, int32_t *outFlags) {
    const std::string path =
        PathOfDataRef(reinterpret_cast<const uint8_t *>(*dataRef), size_t(GetHandleSize(dataRef)), dataRefType);
    OSErr err = noErr;
    const int broken = OpenToRead(path, &err);
    if (broken < 0) return err;
    RepairRequest request;
    request.brokenFd = broken;
    if (ci.hasReference) {
        request.referenceFd = OpenToRead(
            PathOfDataRef(ci.reference.data(), ci.reference.size(), ci.referenceType), &err);
        if (request.referenceFd < 0) {
            close(broken);
            return err;
        }
    }
    request.hints.rateNum = ci.rateNum;
    request.hints.rateDen = ci.rateDen;
    request.hints.audioGiven = ci.soundGiven;
    request.hints.audio = ci.sound;
    RepairResult repaired = RepairMovie(request);
    // The reference has given what it had to: the repaired file needs only
    // the recording.
    if (request.referenceFd >= 0) close(request.referenceFd);
    if (!repaired.ok) {
        close(broken);
        return invalidMovie;
    }
    // From here the movie owns the descriptor, so failures go through Empty rather than close.
    // FillFileMovie is given nothing but the movie, so both the file and the plan must be in place
    // first.
    movie.fd = broken;
    movie.repairedFile = std::make_shared<const RepairedFilePlan>(std::move(repaired.file));
    err = FillFileMovie(movie);
    // A movie without tracks counts as a failure too, which keeps tracks.front() below valid.
    if (err != noErr || movie.tracks.empty()) {
        Empty(movie);
        return err != noErr ? err : OSErr(invalidMovie);
    }
    if (usedTrack) *usedTrack = movie.tracks.front().get();
    if (addedDuration) *addedDuration = movie.duration;
    if (outFlags) *outFlags = movie.tracks.size() > 1 ? movieImportResultUsedMultipleTracks : 0;
    return noErr;
}

}  // namespace

ComponentInstance OpenMovieImporter(OSType subType) {
    if (subType != kMovieRepairImporterSubType) return nullptr;
    return new RepairImporter();
}

std::string PathOfFileURL(const std::string &url) {
    static const std::string kScheme = "file://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) return "";
    std::string path;
    for (size_t i = kScheme.size(); i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // An escape needs two characters after the '%', so "%4" at the end of the URL makes the
        // whole URL invalid. "%20" gives 2 and 0, joined as 0x20, a space. Either digit being bad
        // leaves low at -1.
        const int high = i + 2 < url.size() ? HexValue(url[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(url[i + 2]) : -1;
        if (low < 0) return "";
        path += char(high << 4 | low);
        i += 2;
    }
    // An absolute path with no byte 0 in it (an escaped one would cut it).
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return "";
    return path;
}

}  // namespace qtml::repair

namespace {

// Gives null for a null instance and for a component of another kind, which the callers turn into
// badComponentInstance.
qtml::repair::RepairImporter *AsRepairImporter(ComponentInstance ci) {
    return dynamic_cast<qtml::repair::RepairImporter *>(ci);
}

}  // namespace

extern "C" {

ComponentResult MovieImportSetSettingsFromAtomContainer(MovieImportComponent ci, QTAtomContainer settings) {
    qtml::repair::RepairImporter *importer = AsRepairImporter(ci);
    if (!importer) return badComponentInstance;
    return qtml::repair::SetSettings(*importer, settings);
}

ComponentResult MovieImportDataRef(MovieImportComponent ci, Handle dataRef, OSType dataRefType, Movie theMovie,
                                   Track targetTrack, Track *usedTrack, TimeValue atTime, TimeValue *addedDuration,
                                   int32_t inFlags, int32_t *outFlags) {
    // The results are cleared before any check, so every error return leaves them null or 0;
    // Import sets them only when it has succeeded.
    if (usedTrack) *usedTrack = nullptr;
    if (addedDuration) *addedDuration = 0;
    if (outFlags) *outFlags = 0;
    const qtml::repair::RepairImporter *importer = AsRepairImporter(ci);
    if (!importer) return badComponentInstance;
    if (!qtml::Started()) return movieToolboxUninitialized;
    // A repair makes a whole movie of tracks of its own: into a new movie
    // that has none, from its start.
    qtml::FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie || movie->fd >= 0 || !movie->tracks.empty()) return paramErr;
    // Asking for a target track, a later start time or no track creation is refused instead of
    // being ignored.
    if (targetTrack || atTime != 0 || !(inFlags & movieImportCreateTrack)) return paramErr;
    if (!dataRef || !*dataRef) return nilHandleErr;
    return qtml::repair::Import(*importer, dataRef, dataRefType, *movie, usedTrack, addedDuration, outFlags);
}

// The flags argument is not used. The outcome is also recorded through SetMoviesError, with noErr
// on success so that an earlier error does not linger.
Movie NewMovie(int32_t) {
    if (!qtml::Started()) {
        qtml::SetMoviesError(movieToolboxUninitialized);
        return nullptr;
    }
    qtml::SetMoviesError(noErr);
    return new qtml::FileMovie();
}

}  // extern "C"
