// Input format "qt": opens the file through the reader bridge, describes its
// video and sound as the host's streams, and hands the host decoded pictures
// (I420) and sound (16-bit PCM) packet by packet, in time order.
#include "bridge/reader_bridge.h"
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/plugin_records.h"

#include "Mp4TagParse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The one packet buffer: every packet handed to the host points into it.
uint8_t *g_packetBuffer = nullptr;

// Copies a text into a fixed field of the host's records, cut to fit and
// always terminated. A cut never splits a UTF-8 character.
void CopyField(char *field, size_t fieldSize, const char *text) {
    size_t length = strnlen(text, fieldSize - 1);
    if (text[length] != '\0') {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    memcpy(field, text, length);
    field[length] = '\0';
}

template <size_t N>
void CopyField(char (&field)[N], const char *text) {
    CopyField(field, N, text);
}

void ReadTags(AVFormatContext *s) {
    CMp4TagParse tags(s->filename);
    char *text = nullptr;
    if (tags.MP4Get_metadata_name(&text) && text) CopyField(s->title, text);
    if (tags.MP4Get_metadata_artist(&text) && text) CopyField(s->author, text);
    if (tags.MP4Get_metadata_album(&text) && text) CopyField(s->album, text);
    if (tags.MP4Get_metadata_genre(&text) && text) CopyField(s->genre, text);
    if (tags.MP4Get_metadata_comment(&text) && text) CopyField(s->comment, text);
}

// A movie time in microseconds, rounded to the nearest; a movie without a
// time scale has no time.
int64_t MovieTimeMicroseconds(int64_t time, int32_t timeScale) {
    if (timeScale <= 0) return 0;
    const __int128 scaled = (__int128)time * 1000000;
    const __int128 half = timeScale / 2;
    return int64_t(scaled >= 0 ? (scaled + half) / timeScale : -((-scaled + half) / timeScale));
}

// A media time in microseconds, exactly rounded down.
int64_t MediaMicroseconds(int64_t time, int32_t timeScale) {
    if (timeScale <= 0) return 0;
    return time * 1000000 / timeScale;
}

// The host keeps a format code as libavformat does: the first character in
// the lowest byte.
unsigned int CodecTagOf(uint32_t formatCode) {
    return ((formatCode >> 24) & 0xFF) | ((formatCode >> 8) & 0xFF00) |
           ((formatCode << 8) & 0xFF0000) | ((formatCode << 24) & 0xFF000000u);
}

// num/den in lowest terms, both within an int; 0/0 when there is none.
AVRational Reduced(int64_t num, int64_t den) {
    if (num <= 0 || den <= 0) return AVRational{0, 0};
    int64_t a = num, b = den;
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    num /= a;
    den /= a;
    // Rates too fine for an int lose precision evenly on both sides.
    while (num > INT32_MAX || den > INT32_MAX) {
        num = (num + 1) / 2;
        den = (den + 1) / 2;
    }
    return AVRational{int(num), int(den)};
}

// Start, duration and frame count of a track on the stream.
// The duration is what the movie shows of the track (its edits leave out an
// encoder's priming and padding), else the media's.
void DescribeTiming(AVStream *stream, const QTTrackInfo &track) {
    stream->start_time = MediaMicroseconds(track.startTime, track.mediaTimeScale);
    const int64_t duration = track.shownDuration > 0 ? track.shownDuration : track.mediaDuration;
    stream->duration = MediaMicroseconds(duration, track.mediaTimeScale);
    stream->nb_frames = track.frameCount;
}

// Frames stored in the media: every picture, shown or not.
int64_t StoredFrames(const QTTrackInfo &video) {
    return video.sampleCount > 0 ? video.sampleCount : video.frameCount;
}

// The track's pixel aspect ratio in the host's terms: 0:1 when not known
// (or too large for the record).
AVRational PixelAspectOf(const QTTrackInfo &video) {
    if (video.pixelAspectH == 0 || video.pixelAspectV == 0 || video.pixelAspectH > INT32_MAX ||
        video.pixelAspectV > INT32_MAX)
        return AVRational{0, 1};
    return AVRational{int(video.pixelAspectH), int(video.pixelAspectV)};
}

AVStream *NewStream(AVFormatContext *s) {
    AVStream *stream = av_new_stream(s, int(s->nb_streams));
    if (!stream || !stream->codec) return nullptr;
    av_set_pts_info(stream, 64, 1, 1000000);
    return stream;
}

bool AddVideoStream(AVFormatContext *s, const QTMovieInfo &movie, const QTTrackInfo &video) {
    AVStream *stream = NewStream(s);
    if (!stream) return false;
    AVCodecContext *codec = stream->codec;
    codec->codec_type = CODEC_TYPE_VIDEO;
    codec->codec_id = CODEC_ID_MPEG4_QT;
    CopyField(codec->codec_name, video.codecName);
    codec->width = movie.width;
    codec->height = movie.height;
    codec->pix_fmt = PIX_FMT_YUV420P;
    codec->codec_tag = CodecTagOf(video.formatCode);
    DescribeTiming(stream, video);
    // The reader's rate for the frames is the stream's; the codec context
    // holds the average rate (a rate, in the host's convention).
    if (video.frameRateNum > 0 && video.frameRateDen > 0)
        stream->r_frame_rate = Reduced(video.frameRateNum, video.frameRateDen);
    // Stored frames over the media's length; frames of one length (a last
    // odd one aside) average their own rate.
    stream->nb_frames = StoredFrames(video);
    if (video.evenFrames && stream->r_frame_rate.num > 0)
        codec->time_base = stream->r_frame_rate;
    else
        codec->time_base = Reduced(StoredFrames(video) * video.mediaTimeScale, video.mediaDuration);
    codec->sample_aspect_ratio = PixelAspectOf(video);
    stream->id = video.trackIndex;
    return true;
}

bool AddAudioStream(AVFormatContext *s, const QTTrackInfo &audio) {
    AVStream *stream = NewStream(s);
    if (!stream) return false;
    AVCodecContext *codec = stream->codec;
    codec->codec_type = CODEC_TYPE_AUDIO;
    codec->codec_id = CODEC_ID_MPEG4AAC_QT;
    CopyField(codec->codec_name, audio.codecName);
    codec->channels = audio.channels;
    codec->sample_rate = audio.sampleRate;
    codec->time_base.num = audio.sampleRate;
    codec->time_base.den = 1;
    codec->codec_tag = CodecTagOf(audio.formatCode);
    codec->bits_per_sample = audio.sampleBits;
    codec->sample_little_endian = audio.littleEndian;
    codec->channel_layout = int64_t(audio.speakerMask);
    DescribeTiming(stream, audio);
    // The movie's clock may round the track's end past its last sample (AVI
    // counts whole frames, a 600ths edit ends on a tick): the sound lasts no
    // longer than its media holds.
    if (audio.mediaDuration > 0)
        stream->duration =
            std::min(stream->duration, MediaMicroseconds(audio.mediaDuration, audio.mediaTimeScale));
    stream->id = audio.trackIndex;
    return true;
}

// The pictures are drawn into a '2vuy' world whose row bytes hold 14 bits
// (8191 pixels of 2 bytes), inside a movie box of 16-bit edges; a picture
// beyond that has no box. Such a movie is refused with a line saying why.
bool PicturesCanBeDrawn(const QTMovieInfo &movie) {
    constexpr int32_t kWidestPicture = 0x3FFF / 2;
    if (movie.width <= 0 || movie.height <= 0) {
        printf("the pictures cannot be read: QuickTime draws pictures up to %dx32767\n",
               kWidestPicture);
        return false;
    }
    if (movie.width > kWidestPicture) {
        printf("pictures %dx%d cannot be read: QuickTime draws pictures up to %d wide\n",
               movie.width, movie.height, kWidestPicture);
        return false;
    }
    return true;
}

int qt_read_header(AVFormatContext *s, AVFormatParameters *) {
    const int opened = qt_reader_open(s->filename);
    if (opened != 0) return opened;

    QTMovieInfo movie = {};
    QTTrackInfo video = {}, audio = {};
    video.trackIndex = -1;
    audio.trackIndex = -1;
    const int described = qt_reader_get_info(&movie, &video, &audio);
    if (described != 0) {
        qt_reader_close();
        return described;
    }

    // The movie's own length and start, whatever its tracks' media say.
    s->duration = MovieTimeMicroseconds(movie.duration, movie.timeScale);
    s->start_time = MovieTimeMicroseconds(movie.startTime, movie.timeScale);
    s->nb_streams = 0;
    ReadTags(s);

    if ((video.trackIndex != -1 && !AddVideoStream(s, movie, video)) ||
        (audio.trackIndex != -1 && !AddAudioStream(s, audio))) {
        qt_reader_close();
        return -2;
    }

    if (video.trackIndex != -1 && !PicturesCanBeDrawn(movie)) {
        qt_reader_close();
        return -1;
    }
    const int started = qt_reader_start();
    if (started != 0) {
        qt_reader_close();
        return started;
    }

    // Sized from the movie, so pictures of any size fit.
    uint32_t bufferSize = qt_reader_max_sample_size();
    if (bufferSize == 0) bufferSize = 1;
    g_packetBuffer = static_cast<uint8_t *>(malloc(bufferSize));
    if (!g_packetBuffer) {
        qt_reader_stop();
        qt_reader_close();
        return -1;
    }
    return 0;
}

int qt_read_packet(AVFormatContext *s, AVPacket *pkt) {
    uint32_t byteCount = 0;
    int32_t trackIndex = 0;
    uint64_t startTime = 0, endTime = 0;
    const int read = qt_reader_next_sample(&g_packetBuffer, &byteCount, &trackIndex, &startTime,
                                           &endTime);
    if (read == 1) return -1;  // the end of both streams
    if (read == QT_READ_CUT_SHORT) return AVERROR_IO;
    if (read < 0) return AVERROR_INVALIDDATA;
    if (trackIndex == 0) return 0;

    for (unsigned int i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i) {
        if (s->streams[i] && s->streams[i]->id == trackIndex) {
            pkt->stream_index = int(i);
            break;
        }
    }
    pkt->data = g_packetBuffer;
    pkt->size = int(byteCount);
    pkt->pts = int64_t(startTime);
    pkt->dts = AV_NOPTS_VALUE;
    // A picture shown longer than the field holds (a still of over 35
    // minutes) would wrap to a negative length: its length is unknown (0).
    const uint64_t length = endTime >= startTime ? endTime - startTime : 0;
    pkt->duration = length <= uint64_t(INT32_MAX) ? int(length) : 0;
    pkt->destruct = nullptr;
    return 0;
}

int qt_read_close(AVFormatContext *) {
    free(g_packetBuffer);
    g_packetBuffer = nullptr;
    qt_reader_stop();
    qt_reader_close();
    return 0;
}

// Every stream of "qt" counts microseconds, so `timestamp` does whichever
// stream it names (or none, -1). 0 once the streams moved, -1 otherwise.
int qt_read_seek(AVFormatContext *, int, int64_t timestamp, int) {
    // Always to the key frame at or before the time, whatever the flags ask:
    // the pictures after it can only be decoded from there.
    return qt_reader_seek(timestamp < 0 ? 0 : uint64_t(timestamp));
}

int64_t qt_read_timestamp(AVFormatContext *, int, int64_t *, int64_t) { return 0; }

// No extensions and a probe that always scores 0: the host takes "qt" for
// reading only by name.
AVInputFormat MakeDemuxer() {
    AVInputFormat format{};
    format.name = "qt";
    format.long_name = "qt format";
    format.priv_data_size = 1;
    format.read_probe = NopCallback<int (*)(AVProbeData *)>();
    format.read_header = qt_read_header;
    format.read_packet = qt_read_packet;
    format.read_close = qt_read_close;
    format.read_seek = qt_read_seek;
    format.read_timestamp = qt_read_timestamp;
    return format;
}

}  // namespace

AVInputFormat qt_demuxer = MakeDemuxer();
