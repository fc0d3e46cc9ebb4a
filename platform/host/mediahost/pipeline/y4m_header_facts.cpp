#include "platform/host/mediahost/pipeline/y4m_header_facts.h"

#include "platform/host/mediahost/pipeline/side_probes.h"

#include <system_error>

namespace mediahost {

ChromaLocation ChromaLocationOf(const sysav::FirstPicture &first) {
    const int found = first.chroma_location;
    return found > 0 && found <= CHROMA_LOC_BOTTOM ? static_cast<ChromaLocation>(found)
                                                   : CHROMA_LOC_UNSPECIFIED;
}

char Y4mInterlacing(const sysav::FirstPicture &first) {
    switch (first.interlacing) {
    case sysav::Interlacing::TopFieldFirst: return 't';
    case sysav::Interlacing::BottomFieldFirst: return 'b';
    default: return 'p';
    }
}

char Y4mColorRange(const sysav::FirstPicture &first) {
    return first.color_range > 0 || first.converted ? 'l' : 0;
}

int VideoPositionForLooks(const AVFormatContext &ctx, int video_index, bool host_reader) {
    if (video_index < 0) return 0;
    if (!host_reader) return video_index + 1;
    int position = 0;
    for (int i = 0; i <= video_index; ++i)
        if (!(ctx.streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) ++position;
    return position;
}

void FirstPictureLook::AskEarly(const std::string &path) {
    try {
        early_ = std::async(std::launch::async, FirstPictureFacts, path, 0);
    } catch (const std::system_error &) {
        // No thread to spare: the look is taken when it is needed.
    }
}

const sysav::FirstPicture &FirstPictureLook::Get(const std::string &path, int position,
                                                 bool stream_only) {
    if (!taken_)
        taken_ = early_.valid() ? early_.get()
                 : stream_only  ? sysav::FirstPicture{}
                                : FirstPictureFacts(path, position);
    return *taken_;
}

}  // namespace mediahost
