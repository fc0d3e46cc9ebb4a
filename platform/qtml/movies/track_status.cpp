// GetTrackStatus and GetMediaSampleCount for movies made from files: whether
// a track's media can be found and has a decoder that reads it, said before
// the track plays (which QuickTime 7 does not: see gestalt.cpp), and how many
// samples it holds.
#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/playback/frame_decoder.h"
#include "platform/qtml/sound/sound_codes.h"
#include "platform/qtml/movies/stream_mapping.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Whether a sound decoder opens with the media's own configuration: a format
// libavcodec knows, with a configuration its decoder refuses (a broken
// codec cookie), plays no better than one without a decoder.
bool DecoderOpens(const AVCodec *codec, const AVCodecParameters *par) {
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    const bool opens = ctx && avcodec_parameters_to_context(ctx, par) >= 0 &&
                       avcodec_open2(ctx, codec, nullptr) >= 0;
    avcodec_free_context(&ctx);
    return opens;
}

// Video and sound play only through a libavcodec decoder that opens with
// the media's configuration; other media (text, time code) have nothing to
// decode.
bool HasDecoder(const qtml::FileMedia &media) {
    // By the stream's kind, not the media type's name: sound may be held in
    // a media of another type.
    const AVMediaType kind = media.codecpar ? media.codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) return true;
    // Without its key, no decompressor reads encrypted media.
    if (media.encrypted) return false;
    if (media.codecpar->codec_id == AV_CODEC_ID_NONE) return false;
    if (kind == AVMEDIA_TYPE_VIDEO) return qtml::FrameDecoderOpens(media);
    // A sound converter is chosen by the description's format code, as
    // QuickTime chooses its decompressor: a code it has none for (a damaged
    // or foreign tag over sound libavformat still names) cannot be played.
    if (qtml::SoundCodecFor(qtml::FormatCodeOf(media), 0) == AV_CODEC_ID_NONE) return false;
    const AVCodec *codec = avcodec_find_decoder(media.codecpar->codec_id);
    return codec && DecoderOpens(codec, media.codecpar);
}

}  // namespace

extern "C" {

int32_t GetMediaSampleCount(Media theMedia) {
    qtml::FileMedia *media = qtml::AsFileMedia(theMedia);
    qtml::SetMoviesError(media ? noErr : invalidMedia);
    if (!media) return 0;
    return int32_t(std::min<size_t>(media->samples.size(), INT32_MAX));
}

ComponentResult GetTrackStatus(Track theTrack) {
    qtml::FileTrack *track = qtml::AsFileTrack(theTrack);
    if (!track) {
        qtml::SetMoviesError(invalidTrack);
        return invalidTrack;
    }
    qtml::SetMoviesError(noErr);
    // As QuickTime 7 documents it: the error the track met while playing
    // (for media in a file that is not opened, met when the movie was made).
    if (qtml::TrackStatusAsQuickTime7()) return track->playError;
    // These services' own: whether it can play at all, said before it does
    // (Gestalt's 'qsTS' says so).
    if (track->media.dataElsewhere) return couldNotResolveDataRef;
    return HasDecoder(track->media) ? ComponentResult(noErr) : ComponentResult(noCodecErr);
}

}  // extern "C"
