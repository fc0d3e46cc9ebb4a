// GetTrackStatus and GetMediaSampleCount for movies made from files: whether
// a track's media has a decoder, and how many samples it holds.
#include "platform/qtml/file_movie.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Video and sound play only through a libavcodec decoder; other media
// (text, time code) have nothing to decode.
bool HasDecoder(const qtml::FileMedia &media) {
    if (media.mediaType != VideoMediaType && media.mediaType != SoundMediaType) return true;
    return media.codecpar && media.codecpar->codec_id != AV_CODEC_ID_NONE &&
           avcodec_find_decoder(media.codecpar->codec_id) != nullptr;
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
    return HasDecoder(track->media) ? ComponentResult(noErr) : ComponentResult(noCodecErr);
}

}  // extern "C"
