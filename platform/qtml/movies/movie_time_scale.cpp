#include "platform/qtml/movies/movie_time_scale.h"
#include "platform/qtml/sound/sound_priming.h"
#include "platform/qtml/time_rescale.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace qtml {
namespace {

// Times meet between scales at the nearest unit.
constexpr auto kNearest = Rounding::Nearest;

// Where a track's first shown sample starts (sound: where it is first
// heard), in its media's units; 0 for none or at the start.
int64_t FirstShownTime(const FileMedia &media) {
    for (size_t i = 0; i < media.samples.size(); ++i)
        if (!media.samples[i].discarded)
            return std::max({media.samples[i].displayTime, FirstHeardTime(media), int64_t{0}});
    return 0;
}

}  // namespace

TimeScale ChooseMovieScale(const std::vector<std::unique_ptr<FileTrack>> &tracks) {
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
    if (scale != 0) {
        for (const auto &t : tracks) {
            const int64_t units = t->media.scale, first = FirstShownTime(t->media);
            if (t->media.mediaType == VideoMediaType || units <= 0 || first == 0) continue;
            // The start is exact at `scale` times this.
            const int64_t finer =
                units / std::gcd(int64_t((__int128)first * scale % units), units);
            if (scale * finer <= INT32_MAX) scale *= finer;
        }
        return TimeScale(scale);
    }
    for (const auto &t : tracks)
        if (t->media.mediaType == SoundMediaType) return t->media.scale;
    return 600;
}

TimeScale FitMovieScale(TimeScale scale,
                        const std::vector<std::unique_ptr<FileTrack>> &tracks,
                        int64_t fileDurationUs) {
    int64_t end = fileDurationUs > 0 ? Rescale(fileDurationUs, scale, AV_TIME_BASE, kNearest) : 0;
    // The times kept exact are those of the kind the scale was chosen for.
    OSType kind = SoundMediaType;
    for (const auto &t : tracks)
        if (t->media.mediaType == VideoMediaType && !t->media.samples.empty()) kind = VideoMediaType;
    int64_t common = scale;  // divides every such sample time and duration, in `scale` units
    for (const auto &t : tracks) {
        const FileMedia &media = t->media;
        if (media.samples.empty() || media.scale <= 0) continue;
        const bool exact = media.mediaType != kind || scale % media.scale == 0;
        const int64_t factor = exact ? scale / media.scale : 0;
        for (const SampleEntry &s : media.samples) {
            const int64_t time = Rescale(s.displayTime, scale, media.scale, kNearest);
            end = std::max(end, time + Rescale(s.duration, scale, media.scale, kNearest));
            if (!exact) {
                common = 1;
            } else if (common > 1 && media.mediaType == kind) {
                common = std::gcd(common, std::gcd(std::abs(s.displayTime) * factor,
                                                   int64_t(s.duration) * factor));
            }
        }
    }
    if (end <= INT32_MAX) return scale;
    int64_t fitted = common > 1 ? scale / common : scale;
    while (fitted > 1 && Rescale(end, fitted, scale, kNearest) > INT32_MAX) fitted /= 2;
    return TimeScale(std::max<int64_t>(fitted, 1));
}

}  // namespace qtml
