// FlattenMovieData and DeleteMovieFile for movies made with CreateMovieFile.
// A flattened movie is the movie's own file completed and copied whole, its
// movie resource in the data fork: before the media data when asked, else
// after it, as the movie's own file has it.
#include "platform/qtml/writing/movie_resource_first.h"
#include "platform/qtml/writing/movie_writer.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Movie Fail(OSErr err) {
    qtml::SetMoviesError(err);
    return nullptr;
}

bool SameFile(const std::string &a, const std::string &b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

OSErr CopyWhole(const std::string &source, const std::string &destination) {
    FILE *in = std::fopen(source.c_str(), "rb");
    if (!in) return qtml::ErrorFromErrno(errno);
    FILE *out = std::fopen(destination.c_str(), "wb");
    if (!out) {
        const OSErr err = qtml::ErrorFromErrno(errno);
        std::fclose(in);
        return err;
    }
    char block[1 << 16];
    size_t n;
    bool written = true;
    while (written && (n = std::fread(block, 1, sizeof block, in)) > 0)
        written = std::fwrite(block, 1, n, out) == n;
    const bool readAll = !std::ferror(in);
    std::fclose(in);
    written = written && std::fflush(out) == 0;
    const int cause = errno;
    written = std::fclose(out) == 0 && written;
    if (!readAll) return ioErr;
    return written ? OSErr(noErr) : qtml::ErrorFromErrno(cause);
}

// The flattened file opened as a movie, as QuickTime hands it back.
Movie OpenFlattened(const FSSpec &file) {
    int16_t refNum = 0;
    if (OSErr err = OpenMovieFile(&file, &refNum, fsRdPerm)) return Fail(err);
    Movie movie = nullptr;
    const OSErr err = NewMovieFromFile(&movie, refNum, nullptr, nullptr, newMovieActive, nullptr);
    CloseMovieFile(refNum);
    if (err != noErr) return Fail(err);
    qtml::SetMoviesError(noErr);
    return movie;
}

}  // namespace

extern "C" {

Movie FlattenMovieData(Movie theMovie, int32_t movieFlattenFlags, const FSSpec *theFile, OSType,
                       ScriptCode, int32_t createMovieFileFlags) {
    if (!qtml::Started()) return Fail(movieToolboxUninitialized);
    auto *movie = dynamic_cast<qtml::WriteMovie *>(theMovie);
    if (!movie) return Fail(invalidMovie);
    // There are no resource forks here: the movie goes into the data fork.
    if (!theFile || !(movieFlattenFlags & flattenAddMovieToDataFork)) return Fail(paramErr);
    const std::string destination = qtml::SpecPath(*theFile);
    if (destination.empty()) return Fail(bdNamErr);
    const std::string &source = movie->output->Path();
    // A movie cannot be flattened into the file its data is read from.
    if (SameFile(source, destination)) return Fail(paramErr);
    struct stat st;
    if (stat(destination.c_str(), &st) == 0 && !(createMovieFileFlags & createMovieFileDeleteCurFile))
        return Fail(dupFNErr);
    if (OSErr err = qtml::CompleteMovieFile(*movie)) return Fail(err);
    const OSErr copied = movieFlattenFlags & flattenForceMovieResourceBeforeMovieData
                             ? qtml::CopyMovieResourceFirst(source, destination)
                             : CopyWhole(source, destination);
    if (copied != noErr) {
        unlink(destination.c_str());
        return Fail(copied);
    }
    return OpenFlattened(*theFile);
}

OSErr DeleteMovieFile(const FSSpec *fileSpec) {
    OSErr err = noErr;
    if (!fileSpec) err = paramErr;
    else if (!qtml::Started()) err = movieToolboxUninitialized;
    else if (unlink(qtml::SpecPath(*fileSpec).c_str()) != 0) err = qtml::ErrorFromErrno(errno);
    qtml::SetMoviesError(err);
    return err;
}

}  // extern "C"
