// NewMovieFromFile: makes a movie of any file libavformat opens. Its tracks
// are the file's streams in file order (cover art excepted, which is a tag).
// A QuickTime file's sample tables come from libavformat's index of it and
// the file's own atoms (tables_from_index.h); other files' from one pass over
// their packets, which gives decode and display times and where each
// sample's bytes lie.
// No sample's bytes are kept: they are read again when they are wanted. A
// QuickTime file stays open while its tables view libavformat's index.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/samples/tables_from_index.h"
#include "platform/qtml/movies/input_open.h"
#include "platform/qtml/movies/movie_time_scale.h"
#include "platform/qtml/playback/movie_drawer.h"
#include "platform/qtml/movies/opened_movie_file.h"
#include "platform/qtml/samples/tables_from_packets.h"
#include "platform/qtml/sound/sound_priming.h"
#include "platform/qtml/movies/stream_mapping.h"
#include "platform/qtml/repair/movie/repaired_movie_input.h"
#include "platform/qtml/qtml_testing.h"
#include "platform/qtml/movies/track_atoms.h"
#include "platform/input_mending/movie_header_extent.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// Times meet between scales at the nearest unit.
constexpr auto kNearest = qtml::Rounding::Nearest;

std::atomic<OSType> g_soundMediaType{0};
std::atomic<bool> g_tablesFromPackets{false};

OSErr Fail(OSErr err) {
    qtml::SetMoviesError(err);
    return err;
}

using FormatContextPtr = std::unique_ptr<AVFormatContext, qtml::FileMovie::DemuxerCloser>;

// The demuxer of the movie's file: of the file as it is, or of the repaired
// file a repair importer gave the movie.
FormatContextPtr OpenMovieInput(const qtml::FileMovie &movie) {
    if (movie.repairedFile)
        return FormatContextPtr(qtml::repair::OpenRepairedMovie(movie.repairedFile.get(), movie.fd), {true});
    return FormatContextPtr(qtml::OpenInputFile(movie.path), {false});
}

// What the movie's track atoms say beyond libavformat's streams: read from
// the file, or from the repaired file's rebuilt movie atom.
qtml::MovieAtoms AtomsOfMovie(const qtml::FileMovie &movie) {
    if (!movie.repairedFile) return qtml::ReadMovieAtoms(movie.fd);
    const std::vector<uint8_t> &atom = movie.repairedFile->movieAtom;
    const size_t header = atom.size() >= 16 && qtml::Big32(atom.data()) == 1 ? 16 : 8;
    if (atom.size() < header) return {};
    return qtml::MovieAtomsOf(std::vector<uint8_t>(atom.begin() + long(header), atom.end()));
}

// The QuickTime family of demuxers gives each sample's position in the
// file, where its bytes lie unchanged; other containers frame their packets,
// so their bytes are read through a demuxer again.
bool ReadsByPosition(const AVFormatContext *ctx) {
    return std::strstr(ctx->iformat->name, "mov") != nullptr;
}

avinput::Orientation OrientationOf(const AVStream *st) {
    const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    return avinput::OrientationOf(reinterpret_cast<const int32_t *>(matrix));
}

// The display matrix libavformat gives the stream, which holds a QuickTime
// matrix's nine values in its order; the identity when it gives none.
void KeepMatrix(const AVStream *st, MatrixRecord &matrix) {
    size_t size = 0;
    const uint8_t *given = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (given && size >= sizeof matrix) std::memcpy(&matrix, given, sizeof matrix);
}

std::string CompressorName(const AVStream *st) {
    const AVDictionaryEntry *encoder = av_dict_get(st->metadata, "encoder", nullptr, 0);
    if (encoder && encoder->value[0]) return encoder->value;
    return qtml::CodecDisplayName(st->codecpar);
}

// Cover art is a tag of the movie, not a track: its picture is kept as an
// iTunes 'covr' item, of the image types QuickTime names.
void KeepArtwork(const AVStream &st, qtml::FileMovie &movie) {
    UInt32 type = 0;
    switch (st.codecpar->codec_id) {
    case AV_CODEC_ID_MJPEG: type = kQTMetaDataTypeJPEGImage; break;
    case AV_CODEC_ID_PNG: type = kQTMetaDataTypePNGImage; break;
    case AV_CODEC_ID_BMP: type = kQTMetaDataTypeBMPImage; break;
    default: return;
    }
    const AVPacket &picture = st.attached_pic;
    if (!picture.data || picture.size <= 0) return;
    movie.artwork.push_back({type, std::vector<uint8_t>(picture.data, picture.data + picture.size)});
}

// Whether the sample tables of a QuickTime file place samples beyond its
// end: the file was cut short after its header (a download that stopped).
bool SamplesPastTheEnd(AVFormatContext *ctx, int64_t fileSize) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream *st = ctx->streams[i];
        const int count = avformat_index_get_entries_count(st);
        for (int k = count - 1; k >= 0; --k) {
            const AVIndexEntry *e = avformat_index_get_entry(st, k);
            if (e && e->pos >= 0 && e->pos + e->size > fileSize) return true;
        }
    }
    return false;
}

bool IndexesIntact(const std::vector<std::unique_ptr<qtml::FileTrack>> &tracks) {
    for (const auto &t : tracks)
        if (!t->media.samples.IndexIntact()) return false;
    return true;
}

// The movie reads its file through a descriptor of its own, the same file
// OpenMovieFile opened (it may outlive the file's closing, as QuickTime's
// movies do), and every demuxer it opens reads that descriptor's file by its
// name in /proc: never the file's own name again, which may meanwhile stand
// for another file.
}  // namespace

namespace qtml {

OSErr FillFileMovie(FileMovie &made) {
    FileMovie *const movie = &made;
    const std::string path = "/proc/self/fd/" + std::to_string(movie->fd);
    movie->path = path;
    const bool repaired = movie->repairedFile != nullptr;
    // A file that ends inside its movie header is cut short (eofErr), whether
    // libavformat made nothing or a movie of its own of the part that is there.
    FormatContextPtr ctx = OpenMovieInput(*movie);
    if (!ctx) return !repaired && avinput::MovieHeaderRunsPastEnd(path) ? eofErr : noMovieFound;
    if (!repaired && avinput::MovieHeaderRunsPastEnd(ctx.get())) return eofErr;
    const bool byPosition = ReadsByPosition(ctx.get());
    const int64_t fileSize = avio_size(ctx->pb);
    // A cut file still opens, so that it can be described; reading it
    // delivers the samples that are there and then fails.
    const bool cutShort = byPosition && fileSize >= 0 && SamplesPastTheEnd(ctx.get(), fileSize);

    if (byPosition) movie->fileSize = fileSize;
    // What a QuickTime file's track atoms say beyond libavformat's streams.
    const qtml::MovieAtoms movieAtoms = byPosition ? AtomsOfMovie(*movie) : qtml::MovieAtoms{};
    const std::map<int32_t, qtml::TrackAtoms> &atoms = movieAtoms.tracks;
    std::vector<qtml::FileTrack *> byStream(ctx->nb_streams, nullptr);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream *st = ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            KeepArtwork(*st, *movie);
            continue;
        }
        auto track = std::make_unique<qtml::FileTrack>();
        track->movie = movie;
        // In QuickTime files the default disposition is the track's enabled flag.
        track->enabled = !byPosition || (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        // The formats whose stream ids are the file's own numbers say so.
        track->fileID = (ctx->iformat->flags & AVFMT_SHOW_IDS) ? st->id : 0;
        qtml::FileMedia &media = track->media;
        media.movie = movie;
        media.streamIndex = int(i);
        media.quickTimeTags = byPosition;
        media.codecpar = avcodec_parameters_alloc();
        if (!media.codecpar || avcodec_parameters_copy(media.codecpar, st->codecpar) < 0) return memFullErr;
        // The container's pixel aspect ratio comes before the codec's, as
        // ffprobe reports it.
        if (st->sample_aspect_ratio.num > 0 && st->sample_aspect_ratio.den > 0)
            media.codecpar->sample_aspect_ratio = st->sample_aspect_ratio;
        const auto found = atoms.find(st->id);
        if (found != atoms.end()) {
            track->references = found->second.references;
            media.dataElsewhere = found->second.dataElsewhere;
            // The error the track meets at once: its data reference is never
            // resolved.
            if (media.dataElsewhere) track->playError = couldNotResolveDataRef;
            // libavformat leaves the size of H.261, H.263 and MPEG-4 pictures
            // to their decoder, which finds none when the first picture
            // cannot be read: the description's size is QuickTime's.
            AVCodecParameters *par = media.codecpar;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->width <= 0 && par->height <= 0) {
                par->width = found->second.width;
                par->height = found->second.height;
            }
        }
        qtml::MapUnknownCodec(media.codecpar);
        media.mediaType = qtml::MediaTypeOf(media.codecpar);
        // A text track that holds chapters is binary data to libavformat;
        // its handler says what it is.
        if (found != atoms.end() && media.codecpar->codec_id == AV_CODEC_ID_BIN_DATA &&
            found->second.handler != 0)
            media.mediaType = found->second.handler;
        qtml::ChooseMediaClock(media, st->time_base.num, st->time_base.den);
        byStream[i] = track.get();
        movie->tracks.push_back(std::move(track));
    }
    if (movie->tracks.empty() && !byPosition) return noMovieFound;

    // A QuickTime file's tables view libavformat's index of it rather than
    // copy it, as long as its packets are the index's entries.
    if (byPosition)
        for (auto &track : movie->tracks) track->media.samples.ViewIndex(ctx->streams[track->media.streamIndex]);
    // A whole QuickTime file's index lists its samples; a cut one's lists
    // samples that are not there, which reading must find out.
    if (byPosition && !cutShort && !g_tablesFromPackets)
        qtml::TablesFromIndex(ctx.get(), byStream, movieAtoms, fileSize);
    else
        qtml::ScanPackets(ctx.get(), byStream, byPosition, fileSize);
    if (cutShort) qtml::AddSamplesPastTheEnd(ctx.get(), byStream);
    if (!IndexesIntact(movie->tracks)) {
        // Reading the file rearranged its index (fragments that go back in
        // time): it is read again into tables of their own.
        ctx = OpenMovieInput(*movie);
        if (!ctx || ctx->nb_streams != byStream.size()) return noMovieFound;
        for (auto &track : movie->tracks) {
            track->media.samples.ViewIndex(nullptr);
            track->media.packetDurations.clear();
        }
        qtml::ScanPackets(ctx.get(), byStream, byPosition, fileSize);
        if (cutShort) qtml::AddSamplesPastTheEnd(ctx.get(), byStream);
    }
    movie->demuxer = std::move(ctx);
    AVFormatContext *const file = movie->demuxer.get();
    for (auto &track : movie->tracks) {
        AVStream *st = file->streams[track->media.streamIndex];
        qtml::NormaliseTimes(track->media);
        qtml::SetSoundPacking(track->media);
        qtml::BuildSampleDescription(track->media, CompressorName(st));
        track->media.source = byPosition ? qtml::MakePositionedSamples(track->media)
                                         : qtml::MakeDemuxedSamples(track->media, path);
        // A test's sound in a media of another type, as QuickTime's
        // importers give muxed or streamed sound.
        if (track->media.mediaType == SoundMediaType && g_soundMediaType != 0)
            track->media.mediaType = g_soundMediaType;
    }
    movie->scale = qtml::FitMovieScale(qtml::ChooseMovieScale(movie->tracks), movie->tracks, file->duration);

    int64_t end = 0;
    for (auto &track : movie->tracks) {
        track->displayed.Build(track->media, movie->scale);
        if (!track->displayed.empty()) {
            const qtml::DisplayedSample last = track->displayed.back();
            end = std::max(end, int64_t(last.time) + last.duration);
            // The track ends where its last sample ends, rounded once onto the
            // movie's clock: on a coarse clock (AVI counts frames) a short last
            // packet of sound would otherwise add a whole unit.
            const qtml::FileMedia &media = track->media;
            const size_t lastSample = size_t(last.sampleIndex);
            const int64_t mediaEnd =
                media.samples.DisplayTimeAt(lastSample) + media.samples[lastSample].duration;
            track->end = TimeValue(std::clamp<int64_t>(
                qtml::Rescale(mediaEnd, movie->scale, media.scale, kNearest), last.time, INT32_MAX));
            track->start = TimeValue(std::clamp<int64_t>(
                std::max<int64_t>(track->displayed[0].time,
                                  qtml::Rescale(qtml::FirstHeardTime(media), movie->scale,
                                                media.scale, kNearest)),
                0, INT32_MAX));
            const AVStream *st = file->streams[track->media.streamIndex];
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.num > 0) {
                const int64_t start = track->start;
                const int64_t length = qtml::Rescale(st->duration, int64_t(st->time_base.num) * movie->scale,
                                                     st->time_base.den, kNearest);
                track->end = TimeValue(std::min<int64_t>(start + length, INT32_MAX));
            }
        }
    }
    movie->samplesEnd = TimeValue(std::min<int64_t>(end, INT32_MAX));
    if (cutShort) qtml::NoteWhereTheDataEnds(*movie, fileSize);
    // The file's own duration when it states one (a QuickTime movie header
    // does): its tracks' samples may run past it (composition offsets
    // without edits) or stop short of it.
    if (file->duration > 0) end = qtml::Rescale(file->duration, movie->scale, AV_TIME_BASE, kNearest);
    movie->duration = TimeValue(std::min<int64_t>(end, INT32_MAX));

    bool boxed = false;
    for (auto &track : movie->tracks) {
        if (track->media.mediaType != VideoMediaType) continue;
        const AVCodecParameters *par = track->media.codecpar;
        track->orientation = OrientationOf(file->streams[track->media.streamIndex]);
        KeepMatrix(file->streams[track->media.streamIndex], track->matrix);
        const bool sideways = avinput::Sideways(track->orientation);
        // A box has 16-bit edges: a picture beyond them has no box (an empty
        // one), rather than a cut one that would squeeze it.
        const int boxWidth = sideways ? par->height : par->width;
        const int boxHeight = sideways ? par->width : par->height;
        if (boxWidth <= 0x7FFF && boxHeight <= 0x7FFF) {
            track->box.right = int16_t(boxWidth);
            track->box.bottom = int16_t(boxHeight);
        }
        if (!boxed) movie->box = track->box;
        boxed = true;
    }
    bool viewsIndex = false;
    for (const auto &track : movie->tracks) viewsIndex = viewsIndex || track->media.samples.ViewsIndex();
    if (!viewsIndex) movie->demuxer.reset();
    return noErr;
}

void FileMovie::DemuxerCloser::operator()(AVFormatContext *ctx) const {
    if (repaired)
        repair::CloseRepairedMovie(ctx);
    else
        CloseInputFile(ctx);
}

FileMovie::~FileMovie() {
    if (fd >= 0) close(fd);
}

FileMedia::~FileMedia() { avcodec_parameters_free(&codecpar); }

FileMovie *AsFileMovie(Movie movie) { return dynamic_cast<FileMovie *>(movie); }
FileTrack *AsFileTrack(Track track) { return dynamic_cast<FileTrack *>(track); }
FileMedia *AsFileMedia(Media media) { return dynamic_cast<FileMedia *>(media); }

OSErr ReadSampleData(const FileMedia &media, size_t index, int32_t offset, int32_t size, uint8_t *out) {
    if (!media.source) return ioErr;
    return media.source->Copy(index, offset, size, out);
}

}  // namespace qtml

namespace {

// The movie reads its file through a descriptor of its own (see FillFileMovie).
OSErr MakeMovie(const qtml::OpenedMovieFile &opened, std::unique_ptr<qtml::FileMovie> &movie) {
    movie = std::make_unique<qtml::FileMovie>();
    movie->fd = fcntl(opened.fd, F_DUPFD_CLOEXEC, 0);
    if (movie->fd < 0) return qtml::ErrorFromErrno(errno);
    return qtml::FillFileMovie(*movie);
}

}  // namespace

extern "C" {

void QTMLTestSetSoundMediaType(OSType type) { g_soundMediaType = type; }
void QTMLTestSetTablesFromPackets(int on) { g_tablesFromPackets = on != 0; }

OSErr NewMovieFromFile(Movie *theMovie, int16_t resRefNum, int16_t *, StringPtr,
                       int16_t, Boolean *dataRefWasChanged) {
    if (theMovie) *theMovie = nullptr;
    if (dataRefWasChanged) *dataRefWasChanged = false;
    if (!theMovie) return Fail(paramErr);
    if (!qtml::Started()) return Fail(movieToolboxUninitialized);
    auto *file = dynamic_cast<qtml::OpenedMovieFile *>(qtml::FindMovieFile(resRefNum));
    if (!file) return Fail(paramErr);
    std::unique_ptr<qtml::FileMovie> movie;
    const OSErr err = MakeMovie(*file, movie);
    if (err != noErr) return Fail(err);
    *theMovie = movie.release();
    return Fail(noErr);
}

}  // extern "C"
