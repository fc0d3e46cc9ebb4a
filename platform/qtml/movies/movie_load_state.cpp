// How much of a movie's data is there: a QuickTime file cut short after its
// header (a download that stopped) is a movie loaded up to the first sample
// that lies past the file's end, as a download in progress would be, and it
// stays that way. GetMovieLoadState and GetMaxLoadedTimeInMovie.
#include "platform/qtml/movies/file_movie.h"

#include <algorithm>

namespace qtml {

void NoteWhereTheDataEnds(FileMovie &movie, int64_t fileSize) {
    movie.loadedUntil = -1;
    for (const auto &track : movie.tracks) {
        const SampleTable &samples = track->media.samples;
        size_t missing = 0;  // the first sample, in decode order, past the end
        while (missing < samples.size() &&
               !(samples[missing].pos >= 0 && samples[missing].pos + samples[missing].size > fileSize))
            ++missing;
        if (missing == samples.size()) continue;
        // The earliest shown that is not there ends the track's data; a
        // track whose missing samples are never shown lacks them at its end.
        TimeValue until = movie.samplesEnd;
        for (size_t i = 0; i < track->displayed.size(); ++i) {
            const DisplayedSample shown = track->displayed[i];
            if (size_t(shown.sampleIndex) >= missing) until = std::min(until, std::max<TimeValue>(shown.time, 0));
        }
        if (movie.loadedUntil < 0 || until < movie.loadedUntil) movie.loadedUntil = until;
    }
}

}  // namespace qtml

extern "C" {

int32_t GetMovieLoadState(Movie theMovie) {
    qtml::FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) {
        // Movies being written are all there.
        qtml::SetMoviesError(theMovie ? noErr : invalidMovie);
        return theMovie ? kMovieLoadStateComplete : kMovieLoadStateError;
    }
    qtml::SetMoviesError(noErr);
    if (movie->loadedUntil < 0) return kMovieLoadStateComplete;
    return movie->loadedUntil > 0 ? kMovieLoadStatePlayable : kMovieLoadStateLoaded;
}

OSErr GetMaxLoadedTimeInMovie(Movie theMovie, TimeValue *time) {
    qtml::FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!theMovie || !time) {
        qtml::SetMoviesError(!theMovie ? invalidMovie : paramErr);
        return !theMovie ? OSErr(invalidMovie) : OSErr(paramErr);
    }
    *time = movie && movie->loadedUntil >= 0 ? movie->loadedUntil : GetMovieDuration(theMovie);
    qtml::SetMoviesError(noErr);
    return noErr;
}

}  // extern "C"
