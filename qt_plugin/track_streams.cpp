#include "qt_plugin/track_streams.h"
#include "qt_plugin/chroma_siting.h"
#include "qt_plugin/codec_ids.h"
#include "reader/time_rescale.h"

#include <algorithm>
#include <cstring>

void CopyField(char *field, size_t fieldSize, const char *text) {
    size_t length = strnlen(text, fieldSize - 1);
    if (text[length] != '\0') {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    memcpy(field, text, length);
    field[length] = '\0';
}

int64_t MediaMicroseconds(int64_t time, int32_t timeScale) {
    return qttime::Rescale(time, qttime::kMicrosecondsPerSecond, timeScale,
                           qttime::Rounding::TowardZero);
}

namespace {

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
    // The media's own clock, on whose ticks a start given in seconds lands.
    if (track.mediaTimeScale > 0) stream->file_time_base = AVRational{1, track.mediaTimeScale};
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

void DescribeVideo(AVStream *stream, const QTTrackInfo &video) {
    AVCodecContext *codec = stream->codec;
    codec->codec_type = CODEC_TYPE_VIDEO;
    codec->codec_id = video.notRead[0] ? int(CODEC_ID_NONE) : int(CODEC_ID_MPEG4_QT);
    codec->width = video.width;
    codec->height = video.height;
    codec->pix_fmt = PIX_FMT_YUV420P;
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
    codec->chroma_sample_location = ChromaSitingOfFormat(video.formatCode);
    memcpy(stream->display_matrix, video.matrix, sizeof stream->display_matrix);
    codec->color_primaries = video.colorPrimaries;
    codec->color_trc = video.colorTransfer;
    codec->colorspace = video.colorMatrix;
}

void DescribeSound(AVStream *stream, const QTTrackInfo &audio) {
    AVCodecContext *codec = stream->codec;
    codec->codec_type = CODEC_TYPE_AUDIO;
    codec->codec_id = audio.notRead[0] ? int(CODEC_ID_NONE) : int(CODEC_ID_MPEG4AAC_QT);
    codec->channels = audio.channels;
    codec->sample_rate = audio.sampleRate;
    codec->time_base.num = audio.sampleRate;
    codec->time_base.den = 1;
    codec->bits_per_sample = audio.sampleBits;
    codec->sample_little_endian = audio.littleEndian;
    codec->channel_layout = int64_t(audio.speakerMask);
    codec->mpeg4_object_type = audio.objectType;
    // The movie's clock may round the track's end past its last sample (AVI
    // counts whole frames, a 600ths edit ends on a tick): the sound lasts no
    // longer than its media holds.
    if (audio.mediaDuration > 0)
        stream->duration =
            std::min(stream->duration, MediaMicroseconds(audio.mediaDuration, audio.mediaTimeScale));
}

}  // namespace

bool AddTrackStream(AVFormatContext *s, const QTTrackInfo &track) {
    AVStream *stream = av_new_stream(s, int(s->nb_streams));
    if (!stream || !stream->codec) return false;
    av_set_pts_info(stream, 64, 1, 1000000);
    AVCodecContext *codec = stream->codec;
    CopyField(codec->codec_name, track.codecName);
    codec->codec_tag = CodecTagOf(track.formatCode);
    DescribeTiming(stream, track);
    stream->disposition = track.enabled ? AV_DISPOSITION_DEFAULT : 0;
    if (track.coverArt) {
        // A picture of the tags, which no packet carries: no times, no size.
        codec->codec_type = CODEC_TYPE_VIDEO;
        codec->codec_id = CODEC_ID_NONE;
        stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
        stream->start_time = AV_NOPTS_VALUE;
        stream->duration = AV_NOPTS_VALUE;
        stream->file_time_base = AVRational{0, 0};
        CopyField(stream->not_read, track.notRead);
        stream->id = 0;
        stream->no_id = 1;
        return true;
    }
    switch (track.kind) {
    case QT_KIND_VIDEO:
        DescribeVideo(stream, track);
        CopyField(stream->not_read, track.notRead);
        break;
    case QT_KIND_AUDIO:
        DescribeSound(stream, track);
        CopyField(stream->not_read, track.notRead);
        break;
    default:
        // Text, time code and other media: described, never read, since
        // only pictures and sound leave the module. Chapter titles are no
        // subtitles: data, as ffprobe lists them.
        codec->codec_type = track.kind == QT_KIND_TEXT && !track.chapterList ? CODEC_TYPE_SUBTITLE
                                                                              : CODEC_TYPE_DATA;
        codec->codec_id = track.chapterList ? CODEC_ID_BIN_DATA : CODEC_ID_NONE;
        CopyField(stream->not_read, "only pictures and sound are read");
        break;
    }
    // ffprobe's id: the file's own number for the track.
    stream->id = track.trackID;
    stream->no_id = track.trackID == 0 ? 1 : 0;
    return true;
}
