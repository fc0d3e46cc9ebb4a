// The video path: one track whose pictures are compressed as a motion
// sequence by the Standard Compression component, from a '2vuy' graphics
// world that every host I420 picture is converted into.
#include "reader/time_rescale.h"
#include "picture/I420Picture.h"
#include "picture/PixelLayout.h"
#include "writer/QTWriter.h"
#include "writer/track_edits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kMaxRectCoordinate = 0x7FFF;  // Rect and FixRatio are 16-bit

// Component results are 32-bit; lastError is 16-bit. A failure must stay a
// failure after the narrowing.
OSErr AsOSErr(ComponentResult result) {
    if (result == 0) return noErr;
    if (result >= INT16_MIN && result <= INT16_MAX) return static_cast<OSErr>(result);
    return codecErr;
}

// timeScale / frameDuration frames per second as 16.16, truncated. FixRatio
// takes 16-bit operands, which rates such as 60000/1001 do not fit; a rate
// beyond 32767 frames a second is the most a 16.16 value holds.
Fixed FrameRateAsFixed(int32_t scale, int32_t duration) {
    const int64_t rate = qttime::Rescale(scale, 65536, duration, qttime::Rounding::TowardZero);
    return static_cast<Fixed>(std::min<int64_t>(rate, INT32_MAX));
}

}  // namespace

int CQTWriter::BeginVideoSequence() {
    lastError = noErr;
    // Nothing of an earlier sequence is carried into this one.
    ReleaseVideoState();
    frameRect = Rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};

    if (width <= 0 || height <= 0 || width > kMaxRectCoordinate ||
        height > kMaxRectCoordinate || frameDuration <= 0 || timeScale <= 0) {
        printf("video size or timing out of range\n");
        return -1;
    }
    // The host hands over I420 only; other layouts have no conversion here.
    if (sourcePixelFormat != kYUV420CodecType) {
        printf("unsupported source pixel format\n");
        return -1;
    }

    videoTrack = NewMovieTrack(movie, FixRatio(static_cast<int16_t>(width), 1),
                               FixRatio(static_cast<int16_t>(height), 1), 0);
    lastError = GetMoviesError();
    if (lastError != noErr) {
        printf("NewMovieTrack error");
        return -1;
    }
    videoMedia = NewTrackMedia(videoTrack, VideoMediaType, timeScale, nullptr, 0);
    lastError = GetMoviesError();
    if (lastError != noErr) {
        printf("NewTrackMedia error");
        return -1;
    }
    lastError = BeginMediaEdits(videoMedia);
    if (lastError != noErr) {
        printf("BeginMediaEdits error");
        return -1;
    }

    compressor = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    if (!compressor) {
        // The fixed message names the component variable; kept on purpose.
        printf("myComponent error\n");
        return -1;
    }

    // Sized for this movie, never one left from an earlier movie. Rows of
    // whole pixel pairs, so that an odd last column keeps its own Cr.
    pictureRowBytes = static_cast<int32_t>(Whole2vuyRowBytes(width));
    pictureBuffer = static_cast<uint8_t *>(malloc(static_cast<size_t>(pictureRowBytes) * height));
    if (!pictureBuffer) {
        lastError = memFullErr;
        printf("NewGWorld error");
        ReleaseVideoState();
        return -1;
    }
    lastError = QTNewGWorldFromPtr(&gworld, k2vuyPixelFormat, &frameRect, nullptr, nullptr, 0,
                                   pictureBuffer, pictureRowBytes);
    if (lastError != noErr) {
        printf("NewGWorld error");
        gworld = nullptr;
        ReleaseVideoState();
        return -1;
    }
    pixMap = GetGWorldPixMap(gworld);
    LockPixels(pixMap);

    // The compressor's defaults for a motion sequence of this picture, with
    // the movie's frame rate and the chosen codec type; no data rate. A
    // quality or key-frame rate the host asked for replaces the default.
    SCDefaultPixMapSettings(compressor, pixMap, 1);
    temporalSettings.frameRate = FrameRateAsFixed(timeScale, frameDuration);
    // 0 leaves the interval to the compressor, also after a movie that chose one.
    temporalSettings.keyFrameRate = chosenKeyFrameRate;
    SCSetInfo(compressor, scTemporalSettingsType, &temporalSettings);
    SCGetInfo(compressor, scSpatialSettingsType, &spatialSettings);
    spatialSettings.codecType = compressionType;
    if (qualityChosen) spatialSettings.spatialQuality = chosenQuality;
    SCSetInfo(compressor, scSpatialSettingsType, &spatialSettings);
    SCGetInfo(compressor, scTemporalSettingsType, &temporalSettings);

    ownImageDesc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    if (!ownImageDesc) {
        printf("imageDesc error\n");
        ReleaseVideoState();
        return -1;
    }
    imageDesc = ownImageDesc;
    lastError = AsOSErr(SCCompressSequenceBegin(compressor, pixMap, nullptr, &imageDesc));
    if (lastError != noErr) {
        printf("SCCompressSequenceBegin error\n");
        ReleaseVideoState();
        return -1;
    }
    // The component put its own description in the field; the cleared one
    // made above is no longer needed.
    if (imageDesc != ownImageDesc) {
        DisposeHandle(reinterpret_cast<Handle>(ownImageDesc));
        ownImageDesc = nullptr;
    }
    if (DescribePixelAspect() != 0 || DescribeColors() != 0) {
        ReleaseVideoState();
        return -1;
    }

    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(gworld, nullptr);
    gworldIsCurrent = true;
    return 0;
}

// The pixels' shape goes with every sample as a 'pasp' extension of the
// description, so that players show the pictures at their aspect. The
// extension's data is the atom's: big-endian, as in the file.
int CQTWriter::DescribePixelAspect() {
    if (pixelAspectH == 0 || pixelAspectV == 0) return 0;
    const PixelAspectRatioImageDescriptionExtension pasp = {EndianU32_NtoB(pixelAspectH),
                                                            EndianU32_NtoB(pixelAspectV)};
    Handle extension = NewHandle(sizeof pasp);
    if (!extension) {
        lastError = memFullErr;
        printf("pixel aspect error\n");
        return -1;
    }
    memcpy(*extension, &pasp, sizeof pasp);
    lastError = AddImageDescriptionExtension(imageDesc, extension,
                                             kPixelAspectRatioImageDescriptionExtension);
    DisposeHandle(extension);
    if (lastError != noErr) {
        printf("pixel aspect error\n");
        return -1;
    }
    return 0;
}

int CQTWriter::CompressVideoFrame(const uint8_t *picture, int32_t *byteCount) {
    lastError = noErr;
    if (!compressor || !pictureBuffer) {
        printf("SCCompressSequenceFrame error\n");
        return -1;
    }
    // A packet shorter than one picture would be read past its end.
    const I420Picture planes = I420PictureOf(width, height);
    if (!picture || !byteCount || *byteCount < planes.total()) {
        printf("picture packet too short\n");
        return -1;
    }

    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    ConvertI420To2vuy(w, h, picture, width, picture + planes.uOffset(), planes.chromaWidth,
                      picture + planes.vOffset(), planes.chromaWidth, pictureBuffer,
                      pictureRowBytes);

    Handle data = nullptr;
    int32_t dataSize = 0;
    int16_t notSync = 0;
    lastError = AsOSErr(
        SCCompressSequenceFrame(compressor, pixMap, &frameRect, &data, &dataSize, &notSync));
    if (lastError != noErr) {
        printf("SCCompressSequenceFrame error\n");
        return -1;
    }
    *byteCount = dataSize;

    // A media longer than its track can show is refused at the frame that
    // would pass it, not after the whole movie; the sample's size may never
    // claim more than the compressor's handle holds.
    if (GetMediaDecodeDuration(videoMedia) + frameDuration > kLongestInsertableMedia)
        lastError = kQTTimeValueTooBigErr;
    else if (!data || !*data || dataSize < 0 || GetHandleSize(data) < dataSize)
        lastError = codecSizeErr;
    if (lastError != noErr) {
        printf("AddMediaSample error\n");
        return -1;
    }
    // The compressor alone decides which frames are key frames. Media times
    // are 64-bit: a long movie or a fine time scale may pass 2^31 units.
    lastError = AddMediaSample2(videoMedia, reinterpret_cast<const UInt8 *>(*data),
                                static_cast<ByteCount>(dataSize), frameDuration, 0,
                                reinterpret_cast<SampleDescriptionHandle>(imageDesc), 1,
                                notSync ? mediaSampleNotSync : 0, nullptr);
    if (lastError != noErr) {
        printf("AddMediaSample error\n");
        return -1;
    }
    bytesWritten += dataSize;
    return 0;
}

int CQTWriter::EndVideoSequence() {
    lastError = noErr;
    if (compressor) SCCompressSequenceEnd(compressor);

    lastError = EndMediaEdits(videoMedia);
    if (lastError != noErr) {
        printf("EndMediaEdits error\n");
        ReleaseVideoState();
        return -1;
    }
    const OSErr inserted = InsertWholeMedia(videoTrack, videoMedia);
    ReleaseVideoState();
    if (inserted != noErr) {
        lastError = inserted;
        printf("InsertMediaIntoTrack error");
        return -1;
    }
    return 0;
}

void CQTWriter::ReleaseVideoState() {
    // The component's image description goes with the component.
    if (compressor) CloseComponent(compressor);
    compressor = nullptr;
    imageDesc = nullptr;
    if (ownImageDesc) DisposeHandle(reinterpret_cast<Handle>(ownImageDesc));
    ownImageDesc = nullptr;
    // The world is disposed of only once it is no longer the current one,
    // and the pixels only once no world is drawn over them.
    if (gworldIsCurrent) SetGWorld(savedPort, savedDevice);
    gworldIsCurrent = false;
    if (gworld) DisposeGWorld(gworld);
    gworld = nullptr;
    pixMap = nullptr;
    free(pictureBuffer);
    pictureBuffer = nullptr;
}
