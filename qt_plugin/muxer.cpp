// Output format "qt": describes the host's streams to the writer bridge and
// hands it every raw packet. The file is written by QuickTime, not through
// the host's byte stream; the stream's position only follows the bytes the
// writer has stored, so that the host can show the output size.
#include "bridge/writer_bridge.h"
#include "bridge/writer_timing.h"
#include "qt_plugin/callback_guard.h"
#include "qt_plugin/codec_ids.h"
#include "qt_plugin/plugin_records.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kSampleBits = 16;
constexpr int kDefaultAudioFrameSize = 1024;
constexpr int kHighestSampleRate = 0xFFFF;  // the 16.16 rate of a sound description
constexpr int kMostChannels = 0x7FFF;       // its 16-bit channel count

struct StreamCodecs {
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
};

// The last video and the last audio stream, in index order.
StreamCodecs FindStreamCodecs(const AVFormatContext *s) {
    StreamCodecs codecs;
    for (unsigned int i = 0; i < s->nb_streams && i < MAX_STREAMS; ++i) {
        const AVStream *st = s->streams[i];
        if (!st || !st->codec) continue;
        if (st->codec->codec_type == CODEC_TYPE_VIDEO) codecs.video = st->codec;
        if (st->codec->codec_type == CODEC_TYPE_AUDIO) codecs.audio = st->codec;
    }
    return codecs;
}

QTFrameTiming VideoTiming(const AVCodecContext *video) {
    return qt_writer_frame_timing(video->time_base.num, video->time_base.den);
}

// The bridge switches off a stream it cannot time or hold; each one says so
// rather than be dropped unseen. Whether any stream is left.
bool SayWhatIsLeftOut(const StreamCodecs &codecs) {
    bool videoLeft = false, audioLeft = false;
    if (codecs.video) {
        videoLeft = VideoTiming(codecs.video).frameDuration != 0;
        if (!videoLeft)
            printf("frame rate %d/%d cannot be written: the movie gets no video\n",
                   codecs.video->time_base.num, codecs.video->time_base.den);
    }
    if (codecs.audio) {
        audioLeft = codecs.audio->channels != 0 && codecs.audio->sample_rate != 0;
        if (!audioLeft)
            printf("sound of %d channels at %d Hz cannot be written: the movie gets no sound\n",
                   codecs.audio->channels, codecs.audio->sample_rate);
    }
    return videoLeft || audioLeft;
}

void DescribeVideo(const AVCodecContext *video) {
    const QTFrameTiming timing = VideoTiming(video);
    qt_writer_set_video_size(video->width, video->height);
    qt_writer_set_video_format(timing.frameDuration, timing.timeScale, qt_video_fourcc(-1),
                               qt_video_fourcc(video->codec_id));
    // Zeroes keep the compressor's defaults.
    qt_writer_set_video_coding(video->global_quality, video->gop_size);
    qt_writer_set_pixel_aspect(video->sample_aspect_ratio.num, video->sample_aspect_ratio.den);
    qt_writer_set_colors(video->color_primaries, video->color_trc, video->colorspace);
}

// Returns the PCM bytes of one host audio packet.
int32_t DescribeAudio(AVCodecContext *audio) {
    qt_writer_set_audio_input(audio->channels, audio->sample_rate, kSampleBits);
    qt_writer_set_audio_output(audio->channels, audio->sample_rate, kSampleBits);
    qt_writer_set_audio_formats(qt_audio_fourcc(-1), qt_audio_fourcc(audio->codec_id));
    // Zero keeps the compressor's default.
    qt_writer_set_audio_bit_rate(audio->bit_rate);
    if (audio->frame_size == 0) audio->frame_size = kDefaultAudioFrameSize;
    // A packet size no block can have leaves the converter its own choice.
    const int64_t bytes = int64_t(audio->channels) * audio->frame_size * 2;
    return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

// A text field of the host's context, which may fill its whole size.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The host's tags go into the movie; a tag that cannot be stored has been
// printed and the movie goes on without it.
void WriteTags(const AVFormatContext *s) {
    qt_writer_set_tags(FieldText(s->title).c_str(), FieldText(s->author).c_str(),
                       FieldText(s->album).c_str(), FieldText(s->genre).c_str(),
                       FieldText(s->comment).c_str());
}

int WriteHeader(AVFormatContext *s) {
    const StreamCodecs codecs = FindStreamCodecs(s);
    // Refused before the file exists, so that nothing is left half-written.
    if (codecs.audio && (codecs.audio->sample_rate < 0 ||
                         codecs.audio->sample_rate > kHighestSampleRate)) {
        printf("sample rate %d Hz cannot be written: QuickTime sound rates go up to %d Hz\n",
               codecs.audio->sample_rate, kHighestSampleRate);
        return -1;
    }
    if (codecs.audio && (codecs.audio->channels < 0 || codecs.audio->channels > kMostChannels)) {
        printf("%d sound channels cannot be written: QuickTime sound holds up to %d\n",
               codecs.audio->channels, kMostChannels);
        return -1;
    }
    // Streams were given and none can be written: an empty movie would pass
    // for a conversion that worked.
    if (!SayWhatIsLeftOut(codecs) && (codecs.video || codecs.audio)) {
        printf("the movie would hold no stream: nothing is written\n");
        return -1;
    }

    qt_writer_set_movie_first((s->movflags & FF_MOV_FLAG_FASTSTART) != 0);
    if (qt_writer_create(s->filename) != 0) {
        qt_writer_close();
        return -1;
    }
    WriteTags(s);
    if (codecs.video) DescribeVideo(codecs.video);
    const int32_t bytesWanted = codecs.audio ? DescribeAudio(codecs.audio) : 0;

    int32_t acceptedBytes = 0;
    if (qt_writer_begin(&acceptedBytes, bytesWanted) != 0) {
        qt_writer_close();
        return -1;
    }
    // The host's encoder now makes packets of exactly one converter block.
    if (codecs.audio && codecs.audio->channels != 0 && acceptedBytes > 0)
        codecs.audio->frame_size = acceptedBytes / codecs.audio->channels / 2;
    return 0;
}

// A failed write as the host's error code: a full disk by its errno, so
// that the host can name the cause; other failures as -1.
int WriteFailure() {
    const int cause = qt_writer_failure_errno();
    return cause != 0 ? -cause : -1;
}

int WritePacket(AVFormatContext *s, AVPacket *pkt) {
    int result = 0;
    if (pkt && pkt->stream_index >= 0 && static_cast<unsigned int>(pkt->stream_index) < s->nb_streams &&
        pkt->stream_index < MAX_STREAMS) {
        const AVStream *st = s->streams[pkt->stream_index];
        int32_t byteCount = pkt->size;
        if (st && st->codec && st->codec->codec_type == CODEC_TYPE_AUDIO)
            result = qt_writer_write_audio(pkt->data, &byteCount);
        else if (st && st->codec && st->codec->codec_type == CODEC_TYPE_VIDEO)
            result = qt_writer_write_video(pkt->data, &byteCount);
    }
    s->pb.pos = qt_writer_bytes_written();
    // A failed write (a full disk) has been printed by the bridge: the host
    // is told, so that it stops rather than encode on into a broken file.
    return result != 0 ? WriteFailure() : 0;
}

int WriteTrailer(AVFormatContext *s) {
    const int ended = qt_writer_end();
    // The end stores what the sound converter held back (MACE looks ahead),
    // possibly the whole sound of a short file: the position counts it too.
    s->pb.pos = qt_writer_bytes_written();
    const int failure = ended != 0 ? WriteFailure() : 0;
    // The close writes the movie out: with the movie resource first it
    // copies the whole file, and may fill the disk.
    const int closed = qt_writer_close() != 0 ? WriteFailure() : 0;
    return failure != 0 ? failure : closed;
}

// A header or trailer that fails part of the way leaves nothing half-made:
// the movie is finished (before it exists, there is nothing to finish).
int qt_write_header(AVFormatContext *s) {
    return NoThrow(-1, [&] { return WriteHeader(s); }, [] { qt_writer_close(); });
}

int qt_write_packet(AVFormatContext *s, AVPacket *pkt) {
    return NoThrow(-1, [&] { return WritePacket(s, pkt); });
}

int qt_write_trailer(AVFormatContext *s) {
    return NoThrow(-1, [&] { return WriteTrailer(s); }, [] { qt_writer_close(); });
}

AVOutputFormat MakeMuxer() {
    AVOutputFormat format{};
    format.name = "qt";
    format.long_name = "qt format";
    format.extensions = "mov";
    format.priv_data_size = 1;
    format.audio_codec = CODEC_ID_MPEG4AAC_QT;
    format.video_codec = CODEC_ID_MPEG4_QT;
    format.write_header = qt_write_header;
    format.write_packet = qt_write_packet;
    format.write_trailer = qt_write_trailer;
    return format;
}

}  // namespace

AVOutputFormat qt_muxer = MakeMuxer();
