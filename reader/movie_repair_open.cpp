// Opening a recording that lost its index through a movie importer that
// repairs it: the importer is told the reference movie (or that the
// recording describes itself) in its settings, and imports the recording
// into a new movie, which is then read like any other.
#include "reader/QTReader.h"

#include "quicktime/MovieRepairImporter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A file URL of `path` ("file://" and the path, the bytes URLs do not take
// as they are escaped as %XX), as a URL data reference holds it.
std::string FileURL(const char *path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char *p = path; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// A URL data reference of `path`: a handle holding the URL and its 0.
Handle URLDataRef(const char *path) {
    const std::string url = FileURL(path);
    Handle h = NewHandle(Size(url.size() + 1));
    if (h) memcpy(*h, url.c_str(), url.size() + 1);
    return h;
}

void PutBig32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The importer's settings: the reference's URL data reference (its type
// first), or with none the pictures' rate and the sound's layout when given.
OSErr RepairSettings(const char *reference, int32_t rateNum, int32_t rateDen, const char *soundFormat,
                     QTAtomContainer *out) {
    *out = nullptr;
    QTAtomContainer settings = nullptr;
    OSErr err = QTNewAtomContainer(&settings);
    if (err != noErr) return err;
    if (reference) {
        const std::string url = FileURL(reference);
        std::string atom(4, '\0');
        PutBig32(reinterpret_cast<uint8_t *>(&atom[0]), URLDataHandlerSubType);
        atom += url;
        atom += '\0';
        err = QTInsertChild(settings, kParentAtomIsContainer, kMovieRepairReferenceAtom, 1, 0, int32_t(atom.size()),
                            &atom[0], nullptr);
    } else {
        if (rateNum > 0 && rateDen > 0) {
            uint8_t rate[8];
            PutBig32(rate, uint32_t(rateNum));
            PutBig32(rate + 4, uint32_t(rateDen));
            err = QTInsertChild(settings, kParentAtomIsContainer, kMovieRepairPictureRateAtom, 1, 0, 8, rate, nullptr);
        }
        if (err == noErr && soundFormat && soundFormat[0])
            err = QTInsertChild(settings, kParentAtomIsContainer, kMovieRepairSoundFormatAtom, 1, 0,
                                int32_t(strlen(soundFormat)), const_cast<char *>(soundFormat), nullptr);
    }
    if (err != noErr) {
        QTDisposeAtomContainer(settings);
        return err;
    }
    *out = settings;
    return noErr;
}

}  // namespace

int CQTReader::OpenRepairedMovie(const char *path, const char *reference, int32_t rateNum, int32_t rateDen,
                                 const char *soundFormat) {
    if (!StartMovieServices()) return -1;
    if (!path) path = "";

    // The importer is no part of QuickTime itself: without it there is no
    // repair.
    ComponentInstance importer = OpenDefaultComponent(MovieImportType, kMovieRepairImporterSubType);
    if (!importer) {
        lastError = cantFindHandler;
        printf("No movie importer repairs this movie.\n");
        ReleaseFailedOpen(false);
        return -1;
    }
    QTAtomContainer settings = nullptr;
    lastError = RepairSettings(reference, rateNum, rateDen, soundFormat, &settings);
    if (lastError == noErr) {
        lastError = OSErr(MovieImportSetSettingsFromAtomContainer(importer, settings));
        QTDisposeAtomContainer(settings);
    }
    Handle dataRef = lastError == noErr ? URLDataRef(path) : nullptr;
    if (lastError == noErr && !dataRef) lastError = memFullErr;
    if (lastError == noErr) movie = NewMovie(newMovieActive);
    if (lastError == noErr && !movie) lastError = GetMoviesError() != noErr ? GetMoviesError() : OSErr(memFullErr);
    if (lastError == noErr)
        lastError = OSErr(MovieImportDataRef(importer, dataRef, URLDataHandlerSubType, movie, nullptr, nullptr, 0,
                                             nullptr, movieImportCreateTrack, nullptr));
    if (dataRef) DisposeHandle(dataRef);
    CloseComponent(importer);
    if (lastError != noErr) {
        printf("MovieImportDataRef error.\n");
        ReleaseFailedOpen(false);
        return -1;
    }
    return ListTracks();
}
