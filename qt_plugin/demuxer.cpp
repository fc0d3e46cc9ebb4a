// Input format "qt": opens the file through the reader bridge, describes
// every track as one of the host's streams, and hands the host decoded
// pictures (I420) and sound (16-bit PCM) of one video and one sound track,
// packet by packet, in time order. Which of them are read is settled at the
// first packet (or seek): the host chooses in between, by the streams'
// `discard`.
#include "bridge/reader_bridge.h"
#include "qt_plugin/callback_guard.h"
#include "qt_plugin/plugin_records.h"
#include "qt_plugin/track_streams.h"
#include "reader/time_rescale.h"

#include "mp4tagparse/Mp4TagParse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The one packet buffer: every packet handed to the host points into it.
uint8_t *g_packetBuffer = nullptr;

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
    return qttime::Rescale(time, qttime::kMicrosecondsPerSecond, timeScale,
                           qttime::Rounding::Nearest);
}

// The streams that describe tracks: the first ones, stream i for track
// i + 1 (those after them are cover art).
unsigned g_trackStreams = 0;

// The track a stream describes; 0 for cover art.
int32_t TrackOfStream(unsigned int stream) {
    return stream < g_trackStreams ? int32_t(stream) + 1 : 0;
}

// Whether extraction has begun: at the first packet or seek, once the
// host has had its say about the streams. A start that failed is not tried
// again: its reasons have been given once.
enum class Extraction { NotBegun, Begun, Failed };
Extraction g_extraction = Extraction::NotBegun;

// The track that the streams of one kind leave to be read: of the streams
// the host has not discarded whose tracks can be read, the first enabled
// one, else the first; 0 for none.
int32_t TrackToRead(const AVFormatContext *s, int32_t kind) {
    int32_t first = 0;
    for (unsigned int i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i) {
        const AVStream *stream = s->streams[i];
        if (!stream || stream->discard >= AVDISCARD_ALL || !TrackOfStream(i)) continue;
        const QTTrackInfo *track = qt_reader_track(TrackOfStream(i));
        if (!track || track->kind != kind || track->notRead[0]) continue;
        if (track->enabled) return track->trackIndex;
        if (!first) first = track->trackIndex;
    }
    return first;
}

// Begins extraction of the tracks the host left to be read. 0, or -1 (the
// reader or this module has said why).
int Start(AVFormatContext *s) {
    if (g_extraction != Extraction::NotBegun) return g_extraction == Extraction::Begun ? 0 : -1;
    g_extraction = Extraction::Failed;
    const int32_t video = TrackToRead(s, QT_KIND_VIDEO);
    const int32_t sound = TrackToRead(s, QT_KIND_AUDIO);
    if (qt_reader_choose(video, sound) != 0) return -1;
    if (qt_reader_start() != 0) return -1;
    // Sized from the tracks read, so pictures of any size fit.
    uint32_t bufferSize = qt_reader_max_sample_size();
    if (bufferSize == 0) bufferSize = 1;
    g_packetBuffer = static_cast<uint8_t *>(malloc(bufferSize));
    if (!g_packetBuffer) {
        qt_reader_stop();
        return -1;
    }
    g_extraction = Extraction::Begun;
    return 0;
}

// Describes the opened movie and its tracks as the host's streams.
int DescribeMovie(AVFormatContext *s) {
    QTMovieInfo movie = {};
    QTTrackInfo video = {}, audio = {};
    video.trackIndex = -1;
    audio.trackIndex = -1;
    const int described = qt_reader_get_info(&movie, &video, &audio);
    if (described != 0) return described;

    // The movie's own length and start, whatever its tracks' media say.
    s->duration = MovieTimeMicroseconds(movie.duration, movie.timeScale);
    s->start_time = MovieTimeMicroseconds(movie.startTime, movie.timeScale);
    s->cut_short_at =
        movie.cutShort ? MovieTimeMicroseconds(movie.loadedTime, movie.timeScale) : AV_NOPTS_VALUE;
    s->nb_streams = 0;
    g_trackStreams = 0;
    ReadTags(s);

    // Every track, in the movie's order, as far as the host has streams.
    const int32_t tracks = qt_reader_track_count();
    bool numbered = false;  // the file gives its tracks IDs
    for (int32_t index = 1; index <= tracks && index <= MAX_STREAMS; ++index) {
        const QTTrackInfo &track = *qt_reader_track(index);
        if (!AddTrackStream(s, track)) return -2;
        numbered |= track.trackID != 0;
    }
    g_trackStreams = s->nb_streams;
    s->nb_unlisted_tracks = tracks > MAX_STREAMS ? tracks - MAX_STREAMS : 0;
    // Then the cover art, as ffprobe lists it after the tracks, with the ID
    // 0 of a stream that is no track, in a file whose tracks have IDs.
    for (int32_t index = 1; index <= qt_reader_cover_art_count() && s->nb_streams < MAX_STREAMS;
         ++index) {
        if (!AddTrackStream(s, *qt_reader_cover_art(index))) {
            qt_reader_close();
            return -2;
        }
        s->streams[s->nb_streams - 1]->no_id = numbered ? 0 : 1;
    }
    return 0;
}

int qt_read_header(AVFormatContext *s, AVFormatParameters *) {
    g_extraction = Extraction::NotBegun;
    // A repair asked for opens the input through the importer that repairs it.
    const bool repair = s->repair_reference[0] != '\0';
    const int opened = NoThrow(-1, [&] {
        return repair ? qt_reader_open_repaired(s->filename, s->repair_reference, s->repair_picture_rate.num,
                                                s->repair_picture_rate.den, s->repair_sound_format)
                      : qt_reader_open(s->filename);
    });
    if (opened == QT_READ_CUT_SHORT) return AVERROR_IO;
    if (opened != 0) return opened;
    // Whatever fails after the open closes the movie again.
    const int described = NoThrow(-1, [&] { return DescribeMovie(s); });
    if (described != 0) qt_reader_close();
    return described;
}

int ReadPacket(AVFormatContext *s, AVPacket *pkt) {
    if (Start(s) != 0) return AVERROR_INVALIDDATA;
    uint32_t byteCount = 0;
    int32_t trackIndex = 0;
    uint64_t startTime = 0, endTime = 0;
    const int read = qt_reader_next_sample(&g_packetBuffer, &byteCount, &trackIndex, &startTime,
                                           &endTime);
    // The host learns of the pictures lost from the video stream's record.
    const int32_t videoTrack = g_videoTrack.trackIndex;
    if (videoTrack >= 1 && unsigned(videoTrack) <= g_trackStreams)
        s->streams[videoTrack - 1]->pictures_lost = qt_reader_pictures_lost();
    if (read == 1) return -1;  // the end of both streams
    if (read == QT_READ_CUT_SHORT) return AVERROR_IO;
    if (read < 0) return AVERROR_INVALIDDATA;
    if (trackIndex == 0) return 0;

    if (trackIndex >= 1 && unsigned(trackIndex) <= g_trackStreams) pkt->stream_index = trackIndex - 1;
    pkt->data = g_packetBuffer;
    pkt->size = int(byteCount);
    pkt->pts = int64_t(startTime);
    pkt->dts = AV_NOPTS_VALUE;
    // A picture shown longer than the field holds (a still of over 35
    // minutes) would wrap to a negative length: its length is unknown (0).
    const uint64_t length = endTime >= startTime ? endTime - startTime : 0;
    pkt->duration = length <= uint64_t(INT32_MAX) ? int(length) : 0;
    // Where the track shows its next picture, so that the host knows
    // whether this one may be shown again after the next read.
    uint64_t nextFrame = 0;
    const bool known = pkt->stream_index >= 0 && unsigned(pkt->stream_index) < s->nb_streams;
    if (known && s->streams[pkt->stream_index]->codec->codec_type == CODEC_TYPE_VIDEO &&
        qt_reader_next_frame_time(&nextFrame) == 0 && nextFrame <= uint64_t(INT64_MAX))
        pkt->next_pts = int64_t(nextFrame);
    pkt->destruct = nullptr;
    return 0;
}

int qt_read_packet(AVFormatContext *s, AVPacket *pkt) {
    return NoThrow(AVERROR_INVALIDDATA, [&] { return ReadPacket(s, pkt); });
}

int qt_read_close(AVFormatContext *) {
    free(g_packetBuffer);
    g_packetBuffer = nullptr;
    if (g_extraction == Extraction::Begun) qt_reader_stop();
    g_extraction = Extraction::NotBegun;
    g_trackStreams = 0;
    qt_reader_close();
    return 0;
}

// Every stream of "qt" counts microseconds, so `timestamp` does whichever
// stream it names (or none, -1). 0 once the streams moved, -1 otherwise.
int qt_read_seek(AVFormatContext *s, int, int64_t timestamp, int) {
    return NoThrow(-1, [&] {
        if (Start(s) != 0) return -1;
        // Always to the key frame at or before the time, whatever the flags
        // ask: the pictures after it can only be decoded from there.
        return qt_reader_seek(timestamp < 0 ? 0 : uint64_t(timestamp));
    });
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
