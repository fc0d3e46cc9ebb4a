// A '2vuy' graphics world a movie draws into, as the module's reader sets it
// up, and the module's conversion of its pictures back to I420.
#pragma once

#include "quicktime/QuickTime.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtmlread {

class MovieWorld {
public:
    // A world of `width` x `height` (0 takes the movie's box), its rows of
    // whole pixel pairs followed by `padding` bytes of 0xEE.
    explicit MovieWorld(Movie movie, int width = 0, int height = 0, int padding = 0);
    ~MovieWorld();
    MovieWorld(const MovieWorld &) = delete;
    MovieWorld &operator=(const MovieWorld &) = delete;

    OSErr error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }
    // Whether every row's padding still holds 0xEE.
    bool PaddingUntouched() const;
    // Sets the movie's time, lets it draw, and returns the picture as I420.
    std::vector<uint8_t> DrawI420(TimeValue time);
    const std::vector<uint8_t> &pixels() const { return pixels_; }

private:
    Movie movie_;
    int width_, height_, rowBytes_, padding_;
    std::vector<uint8_t> pixels_;
    GWorldPtr world_ = nullptr;
    CGrafPtr savedPort_ = nullptr;
    GDHandle savedDevice_ = nullptr;
    OSErr error_ = noErr;
};

// '2vuy' of whole pixel pairs to I420 (chroma planes of ceil(width / 2) x
// ceil(height / 2)): luma copied, chroma of each row pair averaged, a lone
// last row's taken as it is.
std::vector<uint8_t> UyvyToI420(const uint8_t *uyvy, int rowBytes, int width, int height);

// Frame times found the way the reader steps through a movie's video.
std::vector<int64_t> MovieFrameTimes(Movie movie);

}  // namespace qtmlread
