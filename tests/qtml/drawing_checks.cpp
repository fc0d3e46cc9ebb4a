/*
 * Draws a movie into an offscreen '2vuy' buffer, converts the result to I420, and lists the times
 * of the movie's video samples. A MovieWorld wraps its own pixel vector in a graphics world and
 * points both the movie and the current port at it; DrawI420 then sets a time, lets the movie draw
 * and converts that same vector. The destructor hands the old port back to the movie, so the movie
 * must outlive the object.
 */
#include "drawing_checks.h"

#include <cstddef>

namespace qtmlread {

MovieWorld::MovieWorld(Movie movie, int width, int height) : movie_(movie) {
    Rect box;
    GetMovieBox(movie, &box);
    width_ = width > 0 ? width : box.right - box.left;
    height_ = height > 0 ? height : box.bottom - box.top;
    pixels_.assign(size_t(width_ * height_ * 2), 0);
    const Rect bounds = {0, 0, int16_t(height_), int16_t(width_)};
    error_ = QTNewGWorldFromPtr(&world_, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, pixels_.data(),
                                width_ * 2);
    if (error_ != noErr) return;
    LockPixels(GetGWorldPixMap(world_));
    // The old port must be read before SetGWorld replaces it, since the destructor restores it.
    GetGWorld(&savedPort_, &savedDevice_);
    SetGWorld(world_, nullptr);
    EraseRect(&bounds);
    SetMovieRate(movie, 0);
    SetMovieGWorld(movie, world_, GetGWorldDevice(world_));
}

MovieWorld::~MovieWorld() {
    if (!world_) return;
    SetMovieGWorld(movie_, savedPort_, savedDevice_);
    SetGWorld(savedPort_, savedDevice_);
    DisposeGWorld(world_);
}

std::vector<uint8_t> MovieWorld::DrawI420(TimeValue time) {
    SetMovieTimeValue(movie_, time);
    MoviesTask(movie_, 0);
    error_ = GetMoviesError();
    return UyvyToI420(pixels_.data(), width_ * 2, width_, height_);
}

std::vector<uint8_t> UyvyToI420(const uint8_t *uyvy, int rowBytes, int w, int h) {
    // One full luma plane and two quarter-size chroma planes: 64 x 48 gives 3072 + 2 * 768 = 4608
    // bytes.
    std::vector<uint8_t> out(size_t(w * h + 2 * (w / 2) * (h / 2)));
    uint8_t *y = out.data(), *u = y + w * h, *v = u + (w / 2) * (h / 2);
    for (int j = 0; j < h / 2; ++j)
        for (int k = 0; k < w / 2; ++k) {
            // Four bytes hold two pixels as U, Y, V, Y. t and b are the same pair in the upper and
            // lower row, so each step fills four luma values and one of each chroma.
            const uint8_t *t = uyvy + (2 * j) * rowBytes + 4 * k, *b = t + rowBytes;
            y[(2 * j) * w + 2 * k] = t[1];
            y[(2 * j) * w + 2 * k + 1] = t[3];
            y[(2 * j + 1) * w + 2 * k] = b[1];
            y[(2 * j + 1) * w + 2 * k + 1] = b[3];
            u[j * (w / 2) + k] = uint8_t((t[0] + b[0]) / 2);
            v[j * (w / 2) + k] = uint8_t((t[2] + b[2]) / 2);
        }
    return out;
}

std::vector<int64_t> MovieFrameTimes(Movie movie) {
    std::vector<int64_t> times;
    const OSType types[] = {VideoMediaType};
    TimeValue t = 0, duration = 0;
    // The edge flag lets the first search find a sample that starts exactly at 0. Later searches
    // drop it, or they would return the time they started from again.
    int16_t flags = nextTimeMediaSample | nextTimeEdgeOK;
    for (;;) {
        GetMovieNextInterestingTime(movie, flags, 1, types, t, 0, &t, &duration);
        if (t < 0 || duration == 0) break;
        times.push_back(t);
        flags = nextTimeMediaSample;
    }
    return times;
}

}  // namespace qtmlread
