// The records behind movies made with CreateMovieFile, their tracks and
// media, and the movie file they are written to.
#pragma once

#include "platform/qtml/writing/media_edits_samples.h"
#include "platform/qtml/writing/movie_writer_output.h"
#include "platform/qtml/qtml_internal.h"

#include <memory>
#include <vector>

namespace qtml {

struct WriteMovie;

struct WriteMedia : MediaRecord {
    WriteMedia(std::shared_ptr<MovieOutput> out, OSType type, TimeScale scale, int slotIndex)
        : output(std::move(out)), mediaType(type), timeScale(scale), slot(slotIndex) {}
    TimeValue64 Duration() const override { return duration; }
    TimeScale Scale() const override { return timeScale; }

    std::shared_ptr<MovieOutput> output;
    OSType mediaType;
    TimeScale timeScale;
    int slot;
    TimeValue64 duration = 0;  // of the samples added, in timeScale
    bool editing = false;
    SoundLayout sound;  // for sound media, from the first sample's description
};

struct WriteTrack : TrackRecord {
    WriteTrack(WriteMovie *owner, Fixed w, Fixed h, int16_t trackVolume)
        : movie(owner), width(w), height(h), volume(trackVolume) {}

    WriteMovie *movie;
    Fixed width, height;
    int16_t volume;
    std::unique_ptr<WriteMedia> media;
    TimeValue64 insertedDuration = 0;  // media placed in the track, in its time scale
    TimeValue end = 0;                 // where the track ends, in movie time
};

// A new movie's time scale, as QuickTime gives every new movie.
constexpr TimeScale kNewMovieTimeScale = 600;

struct WriteMovie : MovieRecord {
    explicit WriteMovie(std::shared_ptr<MovieOutput> out) : output(std::move(out)) {}

    std::shared_ptr<MovieOutput> output;
    std::vector<std::unique_ptr<WriteTrack>> tracks;
};

// Stores the movie's description (its tracks, tags) in its file, which is
// complete after it; once only, later calls give the first result.
OSErr CompleteMovieFile(WriteMovie &movie);

// A file opened by CreateMovieFile. Closing it closes the file: a movie
// whose resource was not added by then stays incomplete, as in QuickTime.
struct CreatedMovieFile : MovieFileRecord {
    explicit CreatedMovieFile(std::shared_ptr<MovieOutput> out) : output(std::move(out)) {}
    ~CreatedMovieFile() override { output->Close(); }

    std::shared_ptr<MovieOutput> output;
};

}  // namespace qtml
