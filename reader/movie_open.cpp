// Opening and closing a movie file, and the movie-wide description.
#include "reader/QTReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

CQTReader::CQTReader()
    : lastError(noErr),
      videoReadError(noErr),
      undrawnFrames(0),
      movieFileSpec(),
      savedMoviePort(nullptr),
      movieFileRef(-1),
      fileNameBuffer(),
      resourceId(0),
      movie(nullptr),
      trackTable(nullptr),
      mediaTable(nullptr),
      kindTable(nullptr),
      problemTable(nullptr),
      enabledTable(nullptr),
      tableSize(0),
      chosenVideoIndex(0),
      chosenSoundIndex(0),
      perFrameDuration(0),
      videoMediaTimeScale(0),
      videoTrack(nullptr),
      currentTime(0),
      savedMovieTime(0),
      videoFrameCount(0),
      movieBox(),
      graphicsWorld(nullptr),
      pixelMap(nullptr),
      savedPort(nullptr),
      savedDevice(nullptr),
      searchFlags(0),
      searchFromEdge(false),
      pixelBuffer(nullptr),
      videoWidth(0),
      videoHeight(0),
      videoBegun(false),
      worldInstalled(false),
      inputFormat(),
      outputFormat(),
      sourceFormat(),
      decompressionParams(nullptr),
      converter(nullptr),
      sourceState(),
      outputBuffers{nullptr, nullptr},
      outputBufferSize(0),
      framesWritten(0),
      currentBuffer(nullptr),
      bytesWritten(0),
      outputFlags(0),
      alternation(0),
      soundMediaTimeScale(0),
      deliveredRate(0),
      soundStartTime(0),
      framesDelivered(0),
      blockStartFrames(0),
      restarted(false),
      outputFrameBytes(0) {}

// A movie still open at unload stays open: the process is going away.
CQTReader::~CQTReader() {}

// Names the file to QuickTime. Paths that fit a Str255 go through the
// 256-byte name buffer; longer ones through the native-path naming, so the
// buffer is never overrun.
bool CQTReader::OpenMovieFileFromPath(const char *path) {
    const size_t length = strlen(path);
    if (length <= 255) {
        memcpy(fileNameBuffer, path, length + 1);
        c2pstr(fileNameBuffer);
        FSMakeFSSpec(0, 0, reinterpret_cast<ConstStr255Param>(fileNameBuffer),
                     &movieFileSpec);
    } else {
        fileNameBuffer[0] = '\0';
        NativePathNameToFSSpec(path, &movieFileSpec, 0);
    }
    // Reading needs no write access: asking for it would open devices for
    // writing, break read leases and tell watchers the file was written.
    lastError = OpenMovieFile(&movieFileSpec, &movieFileRef, fsRdPerm);
    if (lastError != noErr) movieFileRef = -1;
    return lastError == noErr;
}

// Undoes what a failed OpenMovie had started, so that failures do not keep
// files open or the services started.
void CQTReader::ReleaseFailedOpen(bool fileOpened) {
    FreeTables();
    if (movie) {
        DisposeMovie(movie);
        movie = nullptr;
    }
    if (fileOpened && movieFileRef != -1) {
        CloseMovieFile(movieFileRef);
        movieFileRef = -1;
    }
    SetPort(savedMoviePort);
    ExitMovies();
    TerminateQTML();
}

// Forgets the movie before (the single instance serves one movie at a time)
// and starts QuickTime for the next one, saving the port it draws into.
bool CQTReader::StartMovieServices() {
    if (movie) CloseMovie();
    lastError = noErr;
    movieFileRef = -1;
    resourceId = 0;
    movie = nullptr;

    lastError = InitializeQTML(0);
    if (lastError != noErr) {
        printf("QuickTime is not installed on this computer. Exiting.\n");
        return false;
    }
    lastError = EnterMovies();
    if (lastError != noErr) {
        printf("Could not initialize QuickTime. Exiting.\n");
        TerminateQTML();
        return false;
    }
    GetPort(&savedMoviePort);
    return true;
}

int CQTReader::OpenMovie(const char *path) {
    if (!StartMovieServices()) return -1;
    if (!path) path = "";

    if (!OpenMovieFileFromPath(path)) {
        printf("OpenMovieFile error.\n");
        ReleaseFailedOpen(false);
        return -1;
    }

    resourceId = 0;
    lastError = NewMovieFromFile(&movie, movieFileRef, &resourceId, nullptr,
                                 newMovieActive, nullptr);
    if (lastError != noErr || !movie) {
        if (lastError == noErr) lastError = invalidMovie;
        movie = nullptr;
        // A file that ends inside its movie header (eofErr) is told by the
        // bridge's result, which names the cause; other failures by the line.
        if (lastError != eofErr) printf("NewMovieFromFile error.\n");
        ReleaseFailedOpen(true);
        return -1;
    }
    return ListTracks();
}

// The tables of the movie's tracks and media, and the tracks read by default.
int CQTReader::ListTracks() {
    int32_t count = GetMovieTrackCount(movie);
    if (count < 0) count = 0;
    const size_t entries = size_t(count > 0 ? count : 1);
    trackTable = new (std::nothrow) Track[entries]();
    mediaTable = new (std::nothrow) Media[entries]();
    kindTable = new (std::nothrow) int32_t[entries]();
    problemTable = new (std::nothrow) TrackProblem[entries]();
    enabledTable = new (std::nothrow) uint8_t[entries]();
    if (!trackTable || !mediaTable || !kindTable || !problemTable || !enabledTable) {
        lastError = memFullErr;
        printf("NewMovieFromFile error.\n");
        ReleaseFailedOpen(true);
        return -1;
    }
    tableSize = count;
    for (int32_t i = 1; i <= count; ++i) {
        trackTable[i - 1] = GetMovieIndTrack(movie, i);
        mediaTable[i - 1] = trackTable[i - 1] ? GetTrackMedia(trackTable[i - 1]) : nullptr;
    }
    ClassifyTracks();
    ChooseDefaultTracks();
    return 0;
}

Track CQTReader::ChosenTrack(int32_t index) const {
    return index >= 1 && index <= tableSize ? trackTable[index - 1] : nullptr;
}

void CQTReader::FreeTables() {
    delete[] trackTable;
    delete[] mediaTable;
    delete[] kindTable;
    delete[] problemTable;
    delete[] enabledTable;
    trackTable = nullptr;
    mediaTable = nullptr;
    kindTable = nullptr;
    problemTable = nullptr;
    enabledTable = nullptr;
    tableSize = 0;
    chosenVideoIndex = chosenSoundIndex = 0;
}

int CQTReader::CloseMovie() {
    // Extraction still running ends first: its world and converter refer
    // to the movie.
    EndVideo();
    EndAudio();
    FreeTables();
    if (movie) {
        DisposeMovie(movie);
        movie = nullptr;
    }
    if (movieFileRef != -1) {
        CloseMovieFile(movieFileRef);
        movieFileRef = -1;
    }
    SetPort(savedMoviePort);
    ExitMovies();
    TerminateQTML();
    return 0;
}

int CQTReader::GetMovieInfo(QTMovieInfo *out) {
    if (lastError != noErr || !out || !movie) return -1;
    Rect box = {};
    GetMovieBox(movie, &box);
    out->width = int32_t(box.right) - int32_t(box.left);
    out->height = int32_t(box.bottom) - int32_t(box.top);
    out->duration = GetMovieDuration(movie);
    out->timeScale = GetMovieTimeScale(movie);
    // The movie starts where its earliest track starts; tracks without
    // samples have no start.
    out->startTime = 0;
    bool anyStart = false;
    for (int32_t i = 1; i <= tableSize; ++i) {
        if (!trackTable[i - 1] || !mediaTable[i - 1] || GetMediaDecodeDuration(mediaTable[i - 1]) <= 0)
            continue;
        const int64_t start = GetTrackOffset(trackTable[i - 1]);
        if (!anyStart || start < out->startTime) out->startTime = start;
        anyStart = true;
    }
    out->hasAudio = chosenSoundIndex != 0 ? 1 : 0;
    out->trackCount = GetMovieTrackCount(movie);
    // A movie not all of whose data is there (a download that stopped) is
    // loaded up to a time; a movie in error is not taken for one.
    const int32_t loadState = GetMovieLoadState(movie);
    TimeValue loaded = 0;
    out->cutShort = loadState >= 0 && loadState < kMovieLoadStateComplete &&
                    GetMaxLoadedTimeInMovie(movie, &loaded) == noErr;
    out->loadedTime = out->cutShort ? loaded : out->duration;
    return 0;
}
