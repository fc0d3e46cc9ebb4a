// Queries on movies made from files: tracks, their media and kinds, the
// movie's box, duration and time scale. A movie being written answers for
// its time scale and its tracks' ends, which its edits need.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/writing/movie_writer.h"

#include <algorithm>
#include <cstring>

namespace {

using qtml::FileMovie;
using qtml::FileTrack;

bool Matches(const FileTrack &track, OSType type, int32_t flags) {
    if ((flags & movieTrackEnabledOnly) && !track.enabled) return false;
    if (flags & movieTrackCharacteristic) {
        // What the media plays, whatever its type is called: sound may be
        // held in a media of another type.
        const AVMediaType kind = track.media.codecpar ? track.media.codecpar->codec_type
                                                      : AVMEDIA_TYPE_UNKNOWN;
        if (type == AudioMediaCharacteristic) return kind == AVMEDIA_TYPE_AUDIO;
        if (type == VisualMediaCharacteristic)
            return kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_SUBTITLE;
        return false;
    }
    return track.media.mediaType == type;
}

const char *HandlerName(OSType type) {
    switch (type) {
    case VideoMediaType: return "Video Media Handler";
    case SoundMediaType: return "Sound Media Handler";
    case TextMediaType: return "Text Media Handler";
    case TimeCodeMediaType: return "Time Code Media Handler";
    default: return "Base Media Handler";
    }
}

}  // namespace

extern "C" {

int32_t GetMovieTrackCount(Movie theMovie) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    qtml::SetMoviesError(movie ? noErr : invalidMovie);
    return movie ? int32_t(movie->tracks.size()) : 0;
}

Track GetMovieIndTrack(Movie theMovie, int32_t index) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) {
        qtml::SetMoviesError(invalidMovie);
        return nullptr;
    }
    if (index < 1 || index > int32_t(movie->tracks.size())) {
        qtml::SetMoviesError(badTrackIndex);
        return nullptr;
    }
    qtml::SetMoviesError(noErr);
    return movie->tracks[size_t(index - 1)].get();
}

Track GetMovieIndTrackType(Movie theMovie, int32_t index, OSType trackType, int32_t flags) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) {
        qtml::SetMoviesError(invalidMovie);
        return nullptr;
    }
    if (!(flags & (movieTrackMediaType | movieTrackCharacteristic))) flags |= movieTrackMediaType;
    int32_t seen = 0;
    for (auto &track : movie->tracks) {
        if (Matches(*track, trackType, flags) && ++seen == index) {
            qtml::SetMoviesError(noErr);
            return track.get();
        }
    }
    qtml::SetMoviesError(badTrackIndex);
    return nullptr;
}

Media GetTrackMedia(Track theTrack) {
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    return track ? &track->media : nullptr;
}

// A track of a movie being written is numbered as QuickTime numbers new
// tracks, from 1 in the order they were made. A track of a file whose
// format numbers its tracks not has ID 0 here, where QuickTime's importer
// would number it by its place: its reader then shows no number the file
// does not hold.
int32_t GetTrackID(Track theTrack) {
    if (auto *written = dynamic_cast<qtml::WriteTrack *>(theTrack)) {
        qtml::SetMoviesError(noErr);
        const auto &tracks = written->movie->tracks;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].get() == written) return int32_t(i + 1);
        return 0;
    }
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    return track ? track->fileID : 0;
}

// Of the track's references of `refType`, the `index`-th (from 1), in the
// file's order; a reference to an ID no track of the movie has refers to
// nothing.
Track GetTrackReference(Track theTrack, OSType refType, int32_t index) {
    if (dynamic_cast<qtml::WriteTrack *>(theTrack)) {
        qtml::SetMoviesError(noErr);
        return nullptr;
    }
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    if (!track || index < 1) return nullptr;
    for (const qtml::TrackReference &reference : track->references) {
        if (reference.type != refType || --index > 0) continue;
        for (const auto &other : track->movie->tracks)
            if (other->fileID == reference.trackID) return other.get();
        return nullptr;
    }
    return nullptr;
}

Boolean GetTrackEnabled(Track theTrack) {
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    return track && track->enabled;
}

void SetTrackEnabled(Track theTrack, Boolean isEnabled) {
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    if (track) track->enabled = isEnabled != 0;
}

// Sound primed before the movie's start begins at 0: the priming is not heard.
TimeValue GetTrackOffset(Track theTrack) {
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    return track ? track->start : 0;
}

void GetTrackMatrix(Track theTrack, MatrixRecord *matrix) {
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track && matrix ? noErr : track ? paramErr : invalidTrack);
    if (!matrix) return;
    // A track of a movie being written has no transformation.
    *matrix = track ? track->matrix
                    : MatrixRecord{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
}

TimeValue GetTrackDuration(Track theTrack) {
    if (auto *written = dynamic_cast<qtml::WriteTrack *>(theTrack)) {
        qtml::SetMoviesError(noErr);
        return written->end;
    }
    FileTrack *track = qtml::AsFileTrack(theTrack);
    qtml::SetMoviesError(track ? noErr : invalidTrack);
    return track ? track->end : 0;
}

void GetMediaHandlerDescription(Media theMedia, OSType *mediaType, Str255 creatorName,
                                OSType *creatorManufacturer) {
    qtml::FileMedia *media = qtml::AsFileMedia(theMedia);
    if (!media) return qtml::SetMoviesError(invalidMedia);
    if (mediaType) *mediaType = media->mediaType;
    if (creatorName) {
        const char *name = HandlerName(media->mediaType);
        creatorName[0] = uint8_t(std::strlen(name));
        std::memcpy(creatorName + 1, name, creatorName[0]);
    }
    if (creatorManufacturer) *creatorManufacturer = QT_FOURCC('a', 'p', 'p', 'l');
    qtml::SetMoviesError(noErr);
}

void GetMovieBox(Movie theMovie, Rect *boxRect) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!boxRect) return qtml::SetMoviesError(paramErr);
    *boxRect = movie ? qtml::MovieBoxOf(*movie) : Rect{0, 0, 0, 0};
    qtml::SetMoviesError(movie ? noErr : invalidMovie);
}

TimeValue GetMovieDuration(Movie theMovie) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    qtml::SetMoviesError(movie ? noErr : invalidMovie);
    return movie ? movie->duration : 0;
}

TimeScale GetMovieTimeScale(Movie theMovie) {
    if (dynamic_cast<qtml::WriteMovie *>(theMovie)) {
        qtml::SetMoviesError(noErr);
        return qtml::kNewMovieTimeScale;
    }
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    qtml::SetMoviesError(movie ? noErr : invalidMovie);
    return movie ? movie->scale : 0;
}

// A rectangular region: the Memory Manager handle of a QuickDraw region
// record (its size, then its bounds).
RgnHandle GetMovieDisplayBoundsRgn(Movie theMovie) {
    FileMovie *movie = qtml::AsFileMovie(theMovie);
    if (!movie) {
        qtml::SetMoviesError(invalidMovie);
        return nullptr;
    }
    qtml::SetMoviesError(noErr);
    const Rect box = qtml::MovieBoxOf(*movie);
    if (box.right <= box.left || box.bottom <= box.top) return nullptr;
    struct RegionRecord {
        int16_t rgnSize;
        Rect rgnBBox;
    } region = {int16_t(sizeof(RegionRecord)), box};
    Handle h = NewHandle(sizeof region);
    if (!h) {
        qtml::SetMoviesError(MemError());
        return nullptr;
    }
    std::memcpy(*h, &region, sizeof region);
    return reinterpret_cast<RgnHandle>(h);
}

void DisposeRgn(RgnHandle rgn) { DisposeHandle(reinterpret_cast<Handle>(rgn)); }

}  // extern "C"
