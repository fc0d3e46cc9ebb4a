// What a y4m header names that neither reader's records carry: where the
// chroma sits (the module's reader cannot tell), whether the pictures are
// interlaced, and their range. They come from the system FFmpeg's decoder's
// look at the input's first picture, which is taken once.
#pragma once

#include "hostav/host_framework.h"
#include "platform/host/system_ffmpeg/media_probe.h"

#include <future>
#include <optional>
#include <string>


namespace mediahost {

// The chroma location the look found; unspecified when it found none or one
// out of the records' range.
ChromaLocation ChromaLocationOf(const sysav::FirstPicture &first);

// The header's interlacing, as ffmpeg writes it: 'p', 't' or 'b'.
char Y4mInterlacing(const sysav::FirstPicture &first);

// The header's range. Both readers deliver video range whatever the source's
// (full-range pictures are converted), which ffmpeg names ('l') as soon as
// its decoder knows the source's range or its scaler converts the pictures,
// and leaves unnamed (0) otherwise.
char Y4mColorRange(const sysav::FirstPicture &first);

// Where the video `video_index` lies among the input's streams that are not
// cover art (1-based; 0 without video), as the system FFmpeg's looks count
// them. `host_reader`: the host's reader lists the file's streams as they
// are, cover art among them; the module's are its tracks, before any.
int VideoPositionForLooks(const AVFormatContext &ctx, int video_index, bool host_reader);

// The look at the first picture, taken once.
class FirstPictureLook {
public:
    // Asks at once, for the first video stream, on a thread of its own (when
    // one can be had), so that it runs while the input opens.
    void AskEarly(const std::string &path);
    // The early look, else one taken now for the video at `position`; an
    // input that can be read only once is not looked at (all unknown).
    const sysav::FirstPicture &Get(const std::string &path, int position, bool stream_only);

private:
    std::future<sysav::FirstPicture> early_;
    std::optional<sysav::FirstPicture> taken_;
};

}  // namespace mediahost
