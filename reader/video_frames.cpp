// Video frame extraction: the movie plays frame by frame into an off-screen
// '2vuy' world, and each picture is converted into the caller's I420 buffer.
#include "reader/QTReader.h"
#include "reader/time_rescale.h"
#include "picture/I420Picture.h"
#include "picture/PixelLayout.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The length of the picture the track shows at `trackTime`, in its media's
// units: its sample's decode duration, which is what the file gives the
// picture itself (what a constant-rate timeline sizes it by; a stream that
// leaves unchanged pictures out, or stores its pictures out of display order,
// gives each its own). `untilNext`, the time until the next picture, where
// the sample cannot be found.
int64_t OwnFrameLength(Track track, TimeValue trackTime, int64_t untilNext) {
    Media media = GetTrackMedia(track);
    if (!media) return untilNext;
    const TimeValue64 shownAt = TrackTimeToMediaDisplayTime(trackTime, track);
    if (shownAt < 0 || GetMoviesError() != noErr) return untilNext;
    SInt64 sampleNum = -1;
    MediaDisplayTimeToSampleNum(media, shownAt, &sampleNum, nullptr, nullptr);
    if (sampleNum < 1 || GetMoviesError() != noErr) return untilNext;
    TimeValue64 own = 0;
    SampleNumToMediaDecodeTime(media, sampleNum, nullptr, &own);
    return GetMoviesError() == noErr && own > 0 ? int64_t(own) : untilNext;
}

}  // namespace

int CQTReader::BeginVideo(const QTMovieInfo *info) {
    EndVideo();  // a second begin starts from a clean state
    videoTrack = nullptr;
    currentTime = 0;
    savedMovieTime = 0;
    videoFrameCount = 0;
    movieBox = Rect();
    searchFlags = 0;
    searchFromEdge = false;
    videoReadError = noErr;
    undrawnFrames = 0;
    if (!movie || !info) return -1;

    videoTrack = ChosenTrack(chosenVideoIndex);
    if (!videoTrack) return -1;
    SetMovieRate(movie, 0);
    savedMovieTime = GetMovieTime(movie, nullptr);
    videoFrameCount = CountTrackFrames(videoTrack);

    // The movie must have something to show.
    RgnHandle display = GetMovieDisplayBoundsRgn(movie);
    if (!display) return -1;
    DisposeRgn(display);

    GetMovieBox(movie, &movieBox);
    const int32_t width = info->width, height = info->height;
    const int32_t boxWidth = int32_t(movieBox.right) - int32_t(movieBox.left);
    const int32_t boxHeight = int32_t(movieBox.bottom) - int32_t(movieBox.top);
    // The world's row bytes live in 14 bits; the picture must be the box.
    if (width <= 0 || height <= 0 || width * 2 > 0x3FFF || width != boxWidth ||
        height != boxHeight)
        return -1;
    // Rows of whole pixel pairs, so that an odd last column keeps its own
    // Cr; where 14 bits cannot hold that, rows of 2 bytes a pixel.
    int32_t rowBytes = int32_t(Whole2vuyRowBytes(width));
    if (rowBytes > 0x3FFF) rowBytes = width * 2;

    pixelBuffer = static_cast<uint8_t *>(malloc(size_t(rowBytes) * size_t(height)));
    if (!pixelBuffer) return -1;
    videoBegun = true;
    videoWidth = width;
    videoHeight = height;

    lastError = QTNewGWorldFromPtr(&graphicsWorld, k2vuyPixelFormat, &movieBox, nullptr,
                                   nullptr, 0, pixelBuffer, rowBytes);
    if (lastError != noErr) {
        graphicsWorld = nullptr;
        EndVideo();
        return -1;
    }
    pixelMap = GetGWorldPixMap(graphicsWorld);
    if (!pixelMap || !LockPixels(pixelMap)) {
        EndVideo();
        return -1;
    }
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(graphicsWorld, nullptr);
    EraseRect(&movieBox);
    SetMovieGWorld(movie, graphicsWorld, GetGWorldDevice(graphicsWorld));
    worldInstalled = true;
    currentTime = 0;
    return 0;
}

int CQTReader::ReadVideoFrame(int32_t index, uint8_t *out, int32_t *size, int64_t *start,
                              int64_t *duration, int64_t *untilNext) {
    if (index >= videoFrameCount) return 1;
    if (!graphicsWorld || !pixelMap || !out) return -1;

    searchFlags = index == 0 || searchFromEdge ? int16_t(nextTimeMediaSample | nextTimeEdgeOK)
                                               : int16_t(nextTimeMediaSample);
    searchFromEdge = false;
    // Only the chosen track's frames count: another video track can neither
    // cut a frame short nor shift its time.
    TimeValue frameDuration = 0;
    GetTrackNextInterestingTime(videoTrack, searchFlags, currentTime, 0x10000, &currentTime,
                                &frameDuration);
    if (currentTime < 0 || frameDuration == 0) return -1;

    // The search speaks movie time; the caller counts in the video media's.
    const TimeScale movieScale = GetMovieTimeScale(movie);
    const int64_t frameStart = qttime::Rescale(currentTime, videoMediaTimeScale, movieScale, qttime::Rounding::Nearest);
    const int64_t frameEnd = qttime::Rescale(int64_t(currentTime) + frameDuration,
                                             videoMediaTimeScale, movieScale, qttime::Rounding::Nearest);

    SetMovieTimeValue(movie, currentTime);
    MoviesTask(movie, 0);
    // A frame that did not draw leaves the world as it was: no picture is
    // delivered for it, never a blank or stale one. Later frames still read,
    // unless the file could not be read (it is cut short): that is final.
    const OSErr drawn = GetMoviesError();
    if (drawn == eofErr || drawn == ioErr) videoReadError = drawn;
    if (drawn != noErr) {
        // The error the track met playing (GetTrackStatus's documented
        // meaning): no decompressor takes its pictures, so none will draw.
        const ComponentResult status = GetTrackStatus(videoTrack);
        if (status != noErr && videoReadError == noErr) {
            videoReadError = OSErr(status);
            fprintf(stderr, "Track %d (video) cannot be decoded: its pictures are not read.\n",
                    int(chosenVideoIndex));
        }
        if (status == noErr && videoReadError == noErr) ++undrawnFrames;
        return -1;
    }

    const PixMap &map = **pixelMap;
    const int32_t w = int32_t(map.bounds.right) - int32_t(map.bounds.left);
    const int32_t h = int32_t(map.bounds.bottom) - int32_t(map.bounds.top);
    if (w != videoWidth || h != videoHeight) return -1;  // not the world we made
    const int32_t rowBytes = map.rowBytes & 0x3FFF;
    const uint8_t *base = reinterpret_cast<const uint8_t *>(GetPixBaseAddr(pixelMap));
    const I420Picture planes = I420PictureOf(w, h);
    Convert2vuyToI420(uint32_t(w), uint32_t(h), base, rowBytes, out, w, out + planes.uOffset(),
                      planes.chromaWidth, out + planes.vOffset(), planes.chromaWidth);

    *size = int32_t(planes.total());
    *start = frameStart;
    *duration = OwnFrameLength(videoTrack, currentTime, frameEnd - frameStart);
    if (untilNext) *untilNext = frameEnd - frameStart;
    return 0;
}

int CQTReader::EndVideo() {
    if (!videoBegun) return 0;
    if (worldInstalled) {
        if (movie) {
            SetMovieGWorld(movie, savedPort, savedDevice);
            SetMovieTimeValue(movie, savedMovieTime);
        }
        SetGWorld(savedPort, savedDevice);
    }
    if (pixelMap) UnlockPixels(pixelMap);
    if (graphicsWorld) DisposeGWorld(graphicsWorld);
    free(pixelBuffer);
    graphicsWorld = nullptr;
    pixelMap = nullptr;
    pixelBuffer = nullptr;
    savedPort = nullptr;
    savedDevice = nullptr;
    worldInstalled = false;
    videoBegun = false;
    return 0;
}
