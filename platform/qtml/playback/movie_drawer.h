// Draws the frames of a movie's video track into a '2vuy' graphics world:
// decodes forward through the track (seeking only when the time jumps back
// or past a key frame) and converts each shown frame into the world.
#pragma once

#include "platform/qtml/movies/file_movie.h"
#include "platform/input_mending/picture_orientation.h"

#include <memory>

struct AVFrame;

namespace qtml {

class FrameDecoder;
class PictureWriter;

class MovieDrawer {
public:
    static std::unique_ptr<MovieDrawer> Create(FileTrack &videoTrack, avinput::Orientation orientation, OSErr *err);
    ~MovieDrawer();

    FileTrack &Track() const { return track_; }

    // Draws the frame shown at `displayed` (an entry of the track's displayed
    // samples) into `pixels`, `width` x `height` with `rowBytes` per row.
    OSErr Draw(const DisplayedSample &displayed, uint8_t *pixels, int32_t rowBytes,
               int32_t width, int32_t height);

private:
    MovieDrawer(FileTrack &track, std::unique_ptr<FrameDecoder> decoder,
                std::unique_ptr<PictureWriter> writer);

    FileTrack &track_;
    std::unique_ptr<FrameDecoder> decoder_;
    std::unique_ptr<PictureWriter> writer_;
};

}  // namespace qtml
