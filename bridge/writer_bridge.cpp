// The writer bridge over g_writer.
#include "bridge/writer_bridge.h"
#include "bridge/writer_instance.h"

#include <cerrno>
#include <cstdio>

CQTWriter g_writer;

// Process-wide switches of the movie being written; cleared by every create
// so that each movie is described afresh.
uint8_t g_videoEnabled = 0;
uint8_t g_audioEnabled = 0;
uint32_t g_audioFramesPerBlock = 0;

namespace {

constexpr uint32_t kSourcePixelFormat = QT_FOURCC('y', '4', '2', '0');
constexpr uint32_t kSourceSoundFormat = QT_FOURCC('N', 'O', 'N', 'E');
constexpr uint32_t kDefaultSoundFormat = QT_FOURCC('Q', 'D', 'M', '2');
constexpr int32_t kLambdaPerQuantiser = 118;

}  // namespace

int qt_writer_create(const char *fileName) {
    g_videoEnabled = 0;
    g_audioEnabled = 0;
    g_audioFramesPerBlock = 0;
    g_writer.ClearVideoCoding();
    g_writer.SetPixelAspect(0, 0);
    g_writer.ClearColors();
    g_writer.SetAudioBitRate(0);
    return g_writer.CreateMovie(fileName);
}

int qt_writer_set_movie_first(int movieFirst) {
    g_writer.SetMovieResourceFirst(movieFirst != 0);
    return 0;
}

int qt_writer_close() {
    const int finished = g_writer.FinishMovie();
    g_writer.SetMovieResourceFirst(false);
    return finished;
}

int qt_writer_set_tags(const char *title, const char *author, const char *album,
                       const char *genre, const char *comment) {
    const struct {
        OSType type;
        const char *text;
    } tags[] = {
        {kUserDataTextFullName, title}, {kUserDataTextArtist, author},
        {kUserDataTextAlbum, album},    {kUserDataTextGenre, genre},
        {kUserDataTextComment, comment},
    };
    int result = 0;
    for (const auto &tag : tags)
        if (tag.text && *tag.text && g_writer.AddTextTag(tag.type, tag.text) != 0) result = -1;
    return result;
}

int qt_writer_set_video_size(int32_t width, int32_t height) {
    if (width == 0 || height == 0) {
        g_videoEnabled = 0;
        return 0;
    }
    g_videoEnabled = 1;
    const Rect frame = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    g_writer.SetFrameSize(width, height, frame);
    return 0;
}

int qt_writer_set_video_format(int32_t frameDuration, int32_t timeScale, uint32_t sourceFormat,
                               uint32_t compressionFormat) {
    if (frameDuration == 0 || timeScale == 0) {
        g_videoEnabled = 0;
        return 0;
    }
    g_videoEnabled = 1;
    g_writer.SetVideoTiming(frameDuration, timeScale);
    g_writer.SetVideoFormats(sourceFormat, compressionFormat);
    return 0;
}

int qt_writer_set_video_coding(int32_t globalQuality, int32_t keyFrameInterval) {
    if (globalQuality > 0) {
        const int32_t quantiser = (globalQuality + kLambdaPerQuantiser / 2) / kLambdaPerQuantiser;
        g_writer.SetVideoQuality(CQTWriter::SpatialQualityForQuantiser(quantiser));
    }
    if (keyFrameInterval > 0) g_writer.SetKeyFrameRate(keyFrameInterval);
    return 0;
}

int qt_writer_set_pixel_aspect(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) width = height = 0;
    g_writer.SetPixelAspect(uint32_t(width), uint32_t(height));
    return 0;
}

int qt_writer_set_colors(int32_t primaries, int32_t transfer, int32_t matrix) {
    g_writer.SetColors(primaries, transfer, matrix);
    return 0;
}

int qt_writer_set_audio_bit_rate(int32_t bitsPerSecond) {
    g_writer.SetAudioBitRate(bitsPerSecond > 0 ? uint32_t(bitsPerSecond) : 0);
    return 0;
}

int qt_writer_set_audio_input(int32_t channels, int32_t sampleRate, int32_t sampleSize) {
    if (channels == 0 || sampleRate == 0) {
        g_audioEnabled = 0;
        return 0;
    }
    g_writer.SetAudioInput(static_cast<int16_t>(channels), sampleRate,
                           static_cast<int16_t>(sampleSize));
    return 0;
}

int qt_writer_set_audio_output(int32_t channels, int32_t sampleRate, int32_t sampleSize) {
    if (channels == 0 || sampleRate == 0) {
        g_audioEnabled = 0;
        return 0;
    }
    g_audioEnabled = 1;
    g_writer.SetAudioOutput(static_cast<int16_t>(channels), sampleRate,
                            static_cast<int16_t>(sampleSize));
    return 0;
}

int qt_writer_set_audio_formats(uint32_t sourceFormat, uint32_t storedFormat) {
    g_writer.SetAudioFormats(sourceFormat, storedFormat);
    return 0;
}

int qt_writer_begin(int32_t *acceptedBytes, int32_t bytesWanted) {
    if (g_videoEnabled) {
        const int result = g_writer.BeginVideoSequence();
        if (result != 0) return result;
    }
    if (g_audioEnabled) {
        int32_t accepted = 0;
        const int result = g_writer.BeginAudioTrack(&g_audioFramesPerBlock, &accepted, bytesWanted);
        if (result != 0) return result;
        if (acceptedBytes) *acceptedBytes = accepted;
    }
    return 0;
}

// Both halves are ended even when the video's end fails: the sound already
// stored would otherwise be left out of the movie.
int qt_writer_end() {
    int result = 0;
    if (g_videoEnabled) result = g_writer.EndVideoSequence();
    if (g_audioEnabled) {
        const int audioResult = g_writer.EndAudioTrack();
        if (result == 0) result = audioResult;
    }
    return result;
}

int qt_writer_write_video(const uint8_t *picture, int32_t *byteCount) {
    if (!g_videoEnabled) return 0;
    const int result = g_writer.CompressVideoFrame(picture, byteCount);
    if (result != 0) printf("video encoder error! \n");
    return result;
}

int qt_writer_write_audio(const uint8_t *samples, int32_t *byteCount) {
    if (g_audioFramesPerBlock == 0) return 0;
    const int result = g_writer.WriteAudioBlock(samples, g_audioFramesPerBlock, byteCount);
    if (result != 0) printf("audio encoder error! \n");
    return result;
}

uint32_t qt_video_fourcc(int32_t codecId) {
    if (codecId == -1) return kSourcePixelFormat;
    const uint32_t format = CQTWriter::VideoFormatForCodec(codecId);
    return format ? format : kSourcePixelFormat;
}

uint32_t qt_audio_fourcc(int32_t codecId) {
    if (codecId == -1) return kSourceSoundFormat;
    const uint32_t format = CQTWriter::AudioFormatForCodec(codecId);
    return format ? format : kDefaultSoundFormat;
}

int64_t qt_writer_bytes_written() { return g_writer.bytesWritten; }

int qt_writer_failure_errno() { return g_writer.lastError == dskFulErr ? ENOSPC : 0; }
