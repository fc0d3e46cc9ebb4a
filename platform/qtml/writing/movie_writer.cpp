// New movie files: CreateMovieFile and AddMovieResource, and FixRatio.
#include "platform/qtml/writing/movie_writer.h"

#include <climits>

namespace {

OSErr Report(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

// The user-data text types the muxer stores, with libavformat's tag keys.
struct TagKey {
    OSType type;
    const char *key;
};
constexpr TagKey kTagKeys[] = {
    {kUserDataTextFullName, "title"},   {kUserDataTextArtist, "artist"},
    {kUserDataTextAuthor, "author"},    {kUserDataTextAlbum, "album"},
    {kUserDataTextGenre, "genre"},      {kUserDataTextComment, "comment"},
    {kUserDataTextCopyright, "copyright"},
};

// The first item of each text type becomes the file's tag; other types have
// no place in the file and are left out.
void StoreTags(const UserDataRecord &userData, qtml::MovieOutput &output) {
    for (const TagKey &tag : kTagKeys) {
        for (const UserDataRecord::Item &item : userData.items) {
            if (item.type != tag.type) continue;
            if (!item.text.empty()) output.SetTag(tag.key, item.text);
            break;
        }
    }
}

}  // namespace

namespace qtml {

OSErr CompleteMovieFile(WriteMovie &movie) {
    // The file shows each media whole: a media put into its track only in
    // part would play more than its edits say.
    for (const auto &track : movie.tracks) {
        if (track->media && track->insertedDuration != 0 &&
            track->insertedDuration != track->media->duration)
            return featureUnsupported;
    }
    StoreTags(movie.userData, *movie.output);
    return movie.output->Finish();
}

}  // namespace qtml

extern "C" {

OSErr CreateMovieFile(const FSSpec *fileSpec, OSType, ScriptCode, int32_t createMovieFileFlags,
                      int16_t *resRefNum, Movie *newmovie) {
    if (newmovie) *newmovie = nullptr;
    if (resRefNum) *resRefNum = 0;
    if (!fileSpec) return Report(paramErr);
    if (!qtml::Started()) return Report(movieToolboxUninitialized);
    const bool openFile = !(createMovieFileFlags & createMovieFileDontOpenFile);
    const bool makeMovie = !(createMovieFileFlags & createMovieFileDontCreateMovie);
    if ((openFile && !resRefNum) || (makeMovie && !newmovie)) return Report(paramErr);

    // An existing file is replaced whatever the flags: keeping the user's
    // files is the caller's business. The movie data always goes into the
    // data fork; there are no resource forks here.
    std::shared_ptr<qtml::MovieOutput> output;
    if (OSErr err = qtml::MovieOutput::Create(qtml::SpecPath(*fileSpec), output))
        return Report(err);
    if (!openFile) {
        output->Close();
        return Report(noErr);
    }
    if (makeMovie) *newmovie = new qtml::WriteMovie(output);
    *resRefNum = qtml::AddMovieFile(std::make_unique<qtml::CreatedMovieFile>(output));
    if (*resRefNum == 0) {
        if (makeMovie) {
            delete *newmovie;
            *newmovie = nullptr;
        }
        return Report(ioErr);  // no reference number left
    }
    return Report(noErr);
}

OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t *resId, ConstStr255Param) {
    auto *movie = dynamic_cast<qtml::WriteMovie *>(theMovie);
    if (!movie) return Report(invalidMovie);
    auto *file = dynamic_cast<qtml::CreatedMovieFile *>(qtml::FindMovieFile(resRefNum));
    if (!file || file->output != movie->output) return Report(paramErr);
    if (resId) *resId = movieInDataForkResID;
    return Report(qtml::CompleteMovieFile(*movie));
}

Fixed FixRatio(int16_t numer, int16_t denom) {
    if (denom == 0) return numer < 0 ? -INT32_MAX : INT32_MAX;
    return Fixed((int64_t(numer) << 16) / denom);
}

}  // extern "C"
