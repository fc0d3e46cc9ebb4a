// Playing a movie made from a file into a graphics world: the movie stands
// at a time, and MoviesTask draws the video frame shown at that time.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/playback/graphics_world.h"
#include "platform/qtml/playback/movie_drawer.h"

#include <algorithm>
#include <optional>

namespace {

using qtml::FileMovie;
using qtml::FileTrack;

// The sample shown at `time`: the last one that starts at or before it.
std::optional<qtml::DisplayedSample> ShownAt(const FileTrack &track, TimeValue time) {
    const size_t after = track.displayed.FirstAfter(time);
    if (after == 0) return std::nullopt;
    return track.displayed[after - 1];
}

}  // namespace

namespace qtml {

FileTrack *ShownVideoTrack(FileMovie &movie) {
    FileTrack *fallback = nullptr;
    for (auto &t : movie.tracks) {
        if (t->media.mediaType != VideoMediaType || t->displayed.empty()) continue;
        if (t->enabled) return t.get();
        if (!fallback) fallback = t.get();
    }
    return fallback;
}

Rect MovieBoxOf(FileMovie &movie) {
    const FileTrack *shown = ShownVideoTrack(movie);
    return shown ? shown->box : movie.box;
}

}  // namespace qtml

extern "C" {

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) return qtml::SetMoviesError(invalidMovie);
    movie->world = port;
    movie->device = gdh;
    qtml::SetMoviesError(noErr);
}

void GetMovieGWorld(Movie theMovie, CGrafPtr *port, GDHandle *gdh) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (port) *port = movie ? movie->world : nullptr;
    if (gdh) *gdh = movie ? movie->device : nullptr;
    qtml::SetMoviesError(movie ? noErr : invalidMovie);
}

void SetMovieRate(Movie theMovie, Fixed rate) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) return qtml::SetMoviesError(invalidMovie);
    movie->rate = rate;  // the movie's clock does not run: time moves when set
    qtml::SetMoviesError(noErr);
}

TimeValue GetMovieTime(Movie theMovie, TimeRecord *) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    qtml::SetMoviesError(movie ? noErr : invalidMovie);
    return movie ? movie->time : 0;
}

void SetMovieTimeValue(Movie theMovie, TimeValue newtime) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) return qtml::SetMoviesError(invalidMovie);
    // Every sample shown can be reached, also those past the stated duration.
    movie->time = std::clamp<TimeValue>(newtime, 0, std::max(movie->duration, movie->samplesEnd));
    qtml::SetMoviesError(noErr);
}

void MoviesTask(Movie theMovie, int32_t) {
    if (!theMovie) return;  // services every movie: ours have nothing to do in the background
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) return qtml::SetMoviesError(invalidMovie);
    CGrafPtr world = movie->world;
    if (!qtml::IsLiveWorld(world)) return qtml::SetMoviesError(noErr);
    FileTrack *track = qtml::ShownVideoTrack(*movie);
    const std::optional<qtml::DisplayedSample> shown = track ? ShownAt(*track, movie->time) : std::nullopt;
    if (!shown) return qtml::SetMoviesError(noErr);

    if (!movie->drawer || &movie->drawer->Track() != track) {
        OSErr err = noErr;
        movie->drawer = qtml::MovieDrawer::Create(*track, track->orientation, &err);
        if (!movie->drawer) {
            track->playError = err;
            return qtml::SetMoviesError(err);
        }
    }
    qtml::SetMoviesError(movie->drawer->Draw(*shown, world->Pixels(), world->rowBytes,
                                             world->Width(), world->Height()));
}

}  // extern "C"
