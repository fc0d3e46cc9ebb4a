#include "platform/qtml/sound/sound_priming.h"

#include "platform/qtml/movies/file_movie.h"
#include "platform/qtml/time_rescale.h"

#include <algorithm>

namespace qtml {

int32_t PrimingFrames(const FileMedia &media) {
    // Elsewhere than in QuickTime files only Vorbis counts the time before
    // the stream's zero (Ogg's first packet, whose sound its decoder never
    // gives): other codings' skip says it all (Opus' pre-skip).
    const bool timeBeforeZeroCounts =
        media.quickTimeTags || (media.codecpar && media.codecpar->codec_id == AV_CODEC_ID_VORBIS);
    if (!timeBeforeZeroCounts || !media.codecpar || media.samples.empty())
        return media.startSkipSamples;
    const int64_t first = media.samples.front().displayTime;
    const int64_t beforeStart =
        first < 0 ? Rescale(-first, media.codecpar->sample_rate, media.scale, Rounding::Nearest) : 0;
    return int32_t(std::clamp<int64_t>(std::max<int64_t>(beforeStart, media.startSkipSamples), 0,
                                       INT32_MAX));
}

int64_t FirstHeardTime(const FileMedia &media) {
    if (!media.quickTimeTags || media.mediaType != SoundMediaType || !media.codecpar ||
        media.samples.empty() || media.codecpar->sample_rate <= 0)
        return 0;
    const int64_t priming =
        Rescale(PrimingFrames(media), media.scale, media.codecpar->sample_rate, Rounding::Nearest);
    return std::max<int64_t>(media.samples.front().displayTime + priming, 0);
}

}  // namespace qtml
