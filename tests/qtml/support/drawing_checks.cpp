/*
 * Lets a movie draw into a '2vuy' buffer owned by the test and turns the result into I420 for
 * comparison. The constructor wraps the buffer in a graphics world and points the stopped movie at
 * it; each draw then sets a time, runs the movie once and converts the pixels. The buffer starts
 * as 0xEE, so writes past a row's pixels can be found later. The destructor gives movie and port
 * back before the world goes.
 */
#include "tests/qtml/support/drawing_checks.h"

#include <cstddef>

namespace qtmlread {

MovieWorld::MovieWorld(Movie movie, int width, int height, int padding)
    : movie_(movie), padding_(padding) {
    Rect box;
    GetMovieBox(movie, &box);
    width_ = width > 0 ? width : box.right - box.left;
    height_ = height > 0 ? height : box.bottom - box.top;
    // Two pixels share 4 bytes, so an odd width is rounded up: 5 pixels with 8 bytes of padding
    // take 4 * 3 + 8 = 20.
    rowBytes_ = 4 * ((width_ + 1) / 2) + padding;
    pixels_.assign(size_t(rowBytes_ * height_), 0xEE);
    const Rect bounds = {0, 0, int16_t(height_), int16_t(width_)};
    error_ = QTNewGWorldFromPtr(&world_, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0, pixels_.data(),
                                rowBytes_);
    if (error_ != noErr) return;
    LockPixels(GetGWorldPixMap(world_));
    // Saved before the switch, as the destructor needs the earlier port and device.
    GetGWorld(&savedPort_, &savedDevice_);
    SetGWorld(world_, nullptr);
    EraseRect(&bounds);
    SetMovieRate(movie, 0);
    SetMovieGWorld(movie, world_, GetGWorldDevice(world_));
}

MovieWorld::~MovieWorld() {
    if (!world_) return;
    // The movie must stop pointing at the world before that is disposed of.
    SetMovieGWorld(movie_, savedPort_, savedDevice_);
    SetGWorld(savedPort_, savedDevice_);
    DisposeGWorld(world_);
}

std::vector<uint8_t> MovieWorld::DrawI420(TimeValue time) {
    SetMovieTimeValue(movie_, time);
    MoviesTask(movie_, 0);
    error_ = GetMoviesError();
    return UyvyToI420(pixels_.data(), rowBytes_, width_, height_);
}

bool MovieWorld::PaddingUntouched() const {
    for (int r = 0; r < height_; ++r)
        for (int b = rowBytes_ - padding_; b < rowBytes_; ++b)
            if (pixels_[size_t(r * rowBytes_ + b)] != 0xEE) return false;
    return true;
}

std::vector<uint8_t> UyvyToI420(const uint8_t *uyvy, int rowBytes, int w, int h) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> out(size_t(w * h + 2 * cw * ch));
    uint8_t *y = out.data(), *u = y + w * h, *v = u + cw * ch;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) y[r * w + c] = uyvy[r * rowBytes + 2 * c + 1];
    for (int j = 0; j < ch; ++j)
        for (int k = 0; k < cw; ++k) {
            const uint8_t *t = uyvy + (2 * j) * rowBytes + 4 * k;
            const uint8_t *b = 2 * j + 1 < h ? t + rowBytes : t;
            u[j * cw + k] = uint8_t((t[0] + b[0]) / 2);
            v[j * cw + k] = uint8_t((t[2] + b[2]) / 2);
        }
    return out;
}

std::vector<int64_t> MovieFrameTimes(Movie movie) {
    std::vector<int64_t> times;
    const OSType types[] = {VideoMediaType};
    TimeValue t = 0, duration = 0;
    // The edge flag lets the first search find a frame at time 0 itself. Later searches drop it,
    // or they would find the same frame again.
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
