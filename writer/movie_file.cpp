// Creating the movie file and completing it.
#include "writer/QTWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr OSType kMovieCreator = QT_FOURCC('T', 'V', 'O', 'D');
constexpr size_t kMaxPascalLength = 255;
// Beside the movie file named, the file its media data go into until the
// movie is flattened into the named one.
constexpr char kMovieDataSuffix[] = ".media";

// Names the file in fileSpec. A path that fits a Str255 goes through
// fileName and FSMakeFSSpec; a longer one is named natively, so that it is
// neither truncated nor copied past the end of fileName.
void MakeFileSpec(const char *path, char (&fileName)[256], FSSpec &fsSpec) {
    fsSpec = FSSpec{};
    const size_t length = strlen(path);
    if (length <= kMaxPascalLength) {
        memcpy(fileName, path, length + 1);
        c2pstr(fileName);
        // fnfErr is the expected answer for a file about to be created.
        FSMakeFSSpec(0, 0, reinterpret_cast<ConstStr255Param>(fileName), &fsSpec);
        return;
    }
    // fileName keeps the first 255 characters for reference only.
    memcpy(fileName + 1, path, kMaxPascalLength);
    fileName[0] = static_cast<char>(kMaxPascalLength);
    NativePathNameToFSSpec(path, &fsSpec, 0);
}

}  // namespace

unsigned char *CStringToStr255(const char *string) {
    const size_t length = string ? strlen(string) : 0;
    const size_t copied = length < kMaxPascalLength ? length : kMaxPascalLength;
    auto *result = static_cast<unsigned char *>(malloc(copied + 1));
    if (!result) return nullptr;
    result[0] = static_cast<unsigned char>(copied);
    if (copied) memcpy(result + 1, string, copied);
    return result;
}

int CQTWriter::CreateMovie(const char *name) {
    // A movie left open (its writing was abandoned) is completed first, so
    // that its file is closed and its start-up given back.
    if (holdsQuickTime) FinishMovie();
    lastError = noErr;
    movieRefNum = 0;
    if (!name || !*name) {
        printf("create file error. Exiting.\n");
        return -1;
    }

    lastError = InitializeQTML(0);
    if (lastError != noErr) {
        printf("QuickTime is not installed on this computer. Exiting.\n");
        return -1;
    }
    lastError = EnterMovies();
    if (lastError != noErr) {
        printf("Could not initialize QuickTime. Exiting.\n");
        TerminateQTML();
        return -1;
    }

    free(movieName);
    movieName = CStringToStr255(name);  // the movie's name is optional: null is fine
    MakeFileSpec(name, fileName, fileSpec);
    flattening = movieResourceFirst;
    FSSpec *created_spec = &fileSpec;
    if (flattening) {
        std::string dataName = std::string(name) + kMovieDataSuffix;
        MakeFileSpec(dataName.c_str(), movieDataFileName, movieDataSpec);
        created_spec = &movieDataSpec;
    }

    movie = nullptr;
    const OSErr created = CreateMovieFile(created_spec, kMovieCreator, smCurrentScript,
                                          createMovieFileDontCreateResFile | newMovieActive,
                                          &movieRefNum, &movie);
    lastError = created != noErr ? created : GetMoviesError();
    if (lastError == noErr && !movie) lastError = invalidMovie;
    if (lastError != noErr) {
        printf("create file error. Exiting.\n");
        movie = nullptr;
        movieRefNum = 0;
        free(movieName);
        movieName = nullptr;
        ExitMovies();
        TerminateQTML();
        return -1;
    }

    holdsQuickTime = true;
    bytesWritten = 0;
    return 0;
}

// The movie and its data, flattened into the file named at CreateMovie with
// the movie resource first; the movie it gives back is not needed.
int CQTWriter::FlattenMovieResourceFirst() {
    Movie flattened = FlattenMovieData(
        movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData, &fileSpec,
        kMovieCreator, smCurrentScript,
        createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
    lastError = GetMoviesError();
    if (!flattened && lastError == noErr) lastError = invalidMovie;
    if (flattened) DisposeMovie(flattened);
    if (lastError != noErr) {
        printf("FlattenMovieData error");
        return -1;
    }
    return 0;
}

int CQTWriter::FinishMovie() {
    lastError = noErr;
    // After a failed create there is no movie, and the create has already
    // given its start-up back.
    if (!holdsQuickTime) return 0;

    // A movie whose paths were never ended (a failed begin) still gives back
    // what they hold.
    ReleaseVideoState();
    ReleaseSoundState();

    if (flattening) {
        FlattenMovieResourceFirst();
    } else {
        lastError = AddMovieResource(movie, movieRefNum, &movieResId, movieName);
        if (lastError != noErr) printf("AddMovieResource error");
    }
    // A movie that could not be written out (a full disk) is a failure.
    const OSErr written = lastError;
    if (movieRefNum != 0) CloseMovieFile(movieRefNum);
    movieRefNum = 0;
    DisposeMovie(movie);
    movie = nullptr;
    // The media data went into the flattened movie, or the movie failed.
    if (flattening) DeleteMovieFile(&movieDataSpec);
    flattening = false;
    // The tracks and media went with the movie.
    videoTrack = nullptr;
    videoMedia = nullptr;
    soundTrack = nullptr;
    soundMedia = nullptr;
    free(movieName);
    movieName = nullptr;

    ExitMovies();
    TerminateQTML();
    holdsQuickTime = false;
    return written != noErr ? -1 : 0;
}
