// NewMovieFromFile: makes a movie of any file libavformat opens. Its tracks
// are the file's streams in file order (cover art excepted, which is a tag),
// and each track's sample table comes from one pass over the file's packets,
// which gives decode and display times and where each sample's bytes lie.
#include "platform/qtml/file_movie.h"
#include "platform/qtml/movie_drawer.h"
#include "platform/qtml/opened_movie_file.h"
#include "platform/qtml/stream_mapping.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

namespace {

OSErr Fail(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

struct FormatContextCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// The QuickTime family of demuxers gives each sample's position in the
// file, where its bytes lie unchanged; other containers frame their packets,
// so their bytes are kept.
bool ReadsByPosition(const AVFormatContext *ctx) {
    return std::strstr(ctx->iformat->name, "mov") != nullptr;
}

int ClockwiseRotation(const AVStream *st) {
    const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (counterClockwise != counterClockwise) return 0;  // NaN: no usable matrix
    int degrees = int(-counterClockwise + (counterClockwise < 0 ? 0.5 : -0.5));
    degrees = ((degrees % 360) + 360) % 360;
    // Only quarter turns are honoured; anything else is drawn as stored.
    return degrees % 90 == 0 ? degrees : 0;
}

std::string CompressorName(const AVStream *st) {
    const AVDictionaryEntry *encoder = av_dict_get(st->metadata, "encoder", nullptr, 0);
    if (encoder && encoder->value[0]) return encoder->value;
    return qtml::CodecDisplayName(st->codecpar);
}

// Collects every packet of the file into the tracks' sample tables.
void ScanPackets(AVFormatContext *ctx, const std::vector<qtml::FileTrack *> &byStream,
                 bool byPosition, int64_t fileSize) {
    AVPacket *pkt = av_packet_alloc();
    std::vector<int64_t> lastEnd(ctx->nb_streams, AV_NOPTS_VALUE);
    while (pkt && av_read_frame(ctx, pkt) >= 0) {
        qtml::FileTrack *track = pkt->stream_index < int(byStream.size()) ? byStream[pkt->stream_index] : nullptr;
        if (track && pkt->size > 0 && (!byPosition || (pkt->pos >= 0 && pkt->pos + pkt->size <= fileSize))) {
            qtml::SampleEntry entry;
            int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (dts == AV_NOPTS_VALUE) dts = lastEnd[pkt->stream_index] != AV_NOPTS_VALUE ? lastEnd[pkt->stream_index] : 0;
            entry.mediaTime = dts;  // made relative to the first sample later
            entry.displayTime = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : dts;
            entry.duration = pkt->duration;
            entry.size = pkt->size;
            entry.sync = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            entry.discarded = (pkt->flags & AV_PKT_FLAG_DISCARD) != 0;
            if (byPosition) {
                entry.pos = pkt->pos;
            } else {
                entry.data = av_buffer_alloc(size_t(pkt->size));
                if (entry.data) std::memcpy(entry.data->data, pkt->data, size_t(pkt->size));
            }
            lastEnd[pkt->stream_index] = dts + std::max<int64_t>(pkt->duration, 0);
            track->media.samples.push_back(entry);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

// Puts a track's times into its media's time scale and onto a time line that
// starts at 0. Each sample lasts until the next begins, so that the media's
// time line has no gaps or overlaps even where the container rounds its
// durations; the last keeps the duration the container gives it.
void NormaliseTimes(qtml::FileMedia &media, int64_t unitsPerTick) {
    auto &samples = media.samples;
    if (samples.empty()) return;
    const int64_t first = samples.front().mediaTime;
    for (size_t i = 0; i < samples.size(); ++i) {
        auto &s = samples[i];
        s.mediaTime = (s.mediaTime - first) * unitsPerTick;
        s.displayTime *= unitsPerTick;
        s.duration *= unitsPerTick;
        if (i > 0) {
            auto &previous = samples[i - 1];
            if (s.mediaTime <= previous.mediaTime) s.mediaTime = previous.mediaTime + 1;
            previous.duration = s.mediaTime - previous.mediaTime;
        }
    }
    auto &last = samples.back();
    if (last.duration <= 0) last.duration = samples.size() > 1 ? samples[samples.size() - 2].duration : 1;
    media.duration = TimeValue(std::min<int64_t>(last.mediaTime + last.duration, INT32_MAX));
}

// The samples in display order on the movie's time line.
void BuildDisplayedSamples(qtml::FileTrack &track, TimeScale movieScale) {
    const auto &media = track.media;
    for (size_t i = 0; i < media.samples.size(); ++i) {
        const auto &s = media.samples[i];
        if (s.discarded) continue;
        const int64_t t = qtml::RescaleTime(s.displayTime, media.scale, movieScale);
        if (t < INT32_MIN || t > INT32_MAX) continue;
        track.displayed.push_back({TimeValue(t), 0, int32_t(i)});
    }
    auto &shown = track.displayed;
    std::stable_sort(shown.begin(), shown.end(),
                     [](const qtml::DisplayedSample &a, const qtml::DisplayedSample &b) { return a.time < b.time; });
    for (size_t i = 0; i < shown.size(); ++i) {
        int64_t d = i + 1 < shown.size() ? int64_t(shown[i + 1].time) - shown[i].time : 0;
        if (d <= 0) d = qtml::RescaleTime(media.samples[shown[i].sampleIndex].duration, media.scale, movieScale);
        shown[i].duration = TimeValue(std::clamp<int64_t>(d, 1, INT32_MAX));
    }
}

// Movie times are those of the video media, so that every frame time is
// exact in both; several video media share the least common multiple of
// their scales when it fits. Movies without video count in their sound's
// scale, or in 600ths of a second.
TimeScale ChooseMovieScale(const std::vector<std::unique_ptr<qtml::FileTrack>> &tracks) {
    int64_t scale = 0;
    for (const auto &t : tracks) {
        if (t->media.mediaType != VideoMediaType || t->media.samples.empty()) continue;
        if (scale == 0) {
            scale = t->media.scale;
        } else {
            const int64_t combined = std::lcm(scale, int64_t(t->media.scale));
            if (combined <= INT32_MAX) scale = combined;
        }
    }
    if (scale != 0) return TimeScale(scale);
    for (const auto &t : tracks)
        if (t->media.mediaType == SoundMediaType) return t->media.scale;
    return 600;
}

OSErr MakeMovie(const std::string &path, std::unique_ptr<qtml::FileMovie> &movie) {
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return noMovieFound;
    FormatContextPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return noMovieFound;
    const bool byPosition = ReadsByPosition(ctx.get());

    movie = std::make_unique<qtml::FileMovie>();
    movie->path = path;
    std::vector<qtml::FileTrack *> byStream(ctx->nb_streams, nullptr);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream *st = ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        auto track = std::make_unique<qtml::FileTrack>();
        track->movie = movie.get();
        // In QuickTime files the default disposition is the track's enabled flag.
        track->enabled = !byPosition || (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        qtml::FileMedia &media = track->media;
        media.movie = movie.get();
        media.streamIndex = int(i);
        media.quickTimeTags = byPosition;
        media.codecpar = avcodec_parameters_alloc();
        if (!media.codecpar || avcodec_parameters_copy(media.codecpar, st->codecpar) < 0) return memFullErr;
        qtml::MapUnknownCodec(media.codecpar);
        media.mediaType = qtml::MediaTypeOf(media.codecpar);
        media.scale = TimeScale(std::min<int64_t>(st->time_base.den, INT32_MAX));
        byStream[i] = track.get();
        movie->tracks.push_back(std::move(track));
    }
    if (movie->tracks.empty() && !byPosition) return noMovieFound;

    ScanPackets(ctx.get(), byStream, byPosition, avio_size(ctx->pb));
    for (auto &track : movie->tracks) {
        AVStream *st = ctx->streams[track->media.streamIndex];
        NormaliseTimes(track->media, std::max(st->time_base.num, 1));
        qtml::SetSoundPacking(track->media);
        qtml::BuildSampleDescription(track->media, CompressorName(st));
    }
    movie->scale = ChooseMovieScale(movie->tracks);

    int64_t end = 0;
    for (auto &track : movie->tracks) {
        BuildDisplayedSamples(*track, movie->scale);
        if (!track->displayed.empty()) {
            const auto &last = track->displayed.back();
            end = std::max(end, int64_t(last.time) + last.duration);
        }
    }
    if (end == 0 && ctx->duration > 0) end = av_rescale(ctx->duration, movie->scale, AV_TIME_BASE);
    movie->duration = TimeValue(std::min<int64_t>(end, INT32_MAX));

    for (auto &track : movie->tracks) {
        if (track->media.mediaType != VideoMediaType) continue;
        const AVCodecParameters *par = track->media.codecpar;
        movie->rotation = ClockwiseRotation(ctx->streams[track->media.streamIndex]);
        const bool sideways = movie->rotation == 90 || movie->rotation == 270;
        movie->box.right = int16_t(std::min(sideways ? par->height : par->width, 0x7FFF));
        movie->box.bottom = int16_t(std::min(sideways ? par->width : par->height, 0x7FFF));
        break;
    }
    if (byPosition) {
        movie->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (movie->fd < 0) return qtml::ErrorFromErrno(errno);
    }
    return noErr;
}

}  // namespace

namespace qtml {

FileMedia::~FileMedia() {
    for (auto &s : samples) av_buffer_unref(&s.data);
    avcodec_parameters_free(&codecpar);
}

FileMovie *AsFileMovie(Movie movie) { return dynamic_cast<FileMovie *>(movie); }
FileTrack *AsFileTrack(Track track) { return dynamic_cast<FileTrack *>(track); }
FileMedia *AsFileMedia(Media media) { return dynamic_cast<FileMedia *>(media); }

int64_t RescaleTime(int64_t value, int64_t fromScale, int64_t toScale) {
    if (fromScale == toScale || fromScale <= 0) return value;
    return av_rescale(value, toScale, fromScale);
}

bool ReadSampleData(const FileMedia &media, const SampleEntry &entry, int32_t offset,
                    int32_t size, uint8_t *out) {
    if (offset < 0 || size < 0 || int64_t(offset) + size > entry.size) return false;
    if (entry.data) {
        std::memcpy(out, entry.data->data + offset, size_t(size));
        return true;
    }
    const int fd = media.movie ? media.movie->fd : -1;
    size_t done = 0;
    while (done < size_t(size)) {
        const ssize_t n = pread(fd, out + done, size_t(size) - done, entry.pos + offset + off_t(done));
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace qtml

extern "C" {

OSErr NewMovieFromFile(Movie *theMovie, int16_t resRefNum, int16_t *, StringPtr,
                       int16_t, Boolean *dataRefWasChanged) {
    if (theMovie) *theMovie = nullptr;
    if (dataRefWasChanged) *dataRefWasChanged = false;
    if (!theMovie) return Fail(paramErr);
    if (!qtml::Started()) return Fail(movieToolboxUninitialized);
    auto *file = dynamic_cast<qtml::OpenedMovieFile *>(qtml::FindMovieFile(resRefNum));
    if (!file) return Fail(paramErr);
    std::unique_ptr<qtml::FileMovie> movie;
    const OSErr err = MakeMovie(file->path, movie);
    if (err != noErr) return Fail(err);
    *theMovie = movie.release();
    return Fail(noErr);
}

}  // extern "C"

namespace qtml {
FileMovie::~FileMovie() {
    if (fd >= 0) close(fd);
}
}  // namespace qtml
