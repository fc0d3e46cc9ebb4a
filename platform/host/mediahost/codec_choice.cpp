#include "codec_choice.h"

#include "codec_ids.h"
#include "host_framework.h"

#include <utility>

namespace mediahost {

const std::vector<CodecName> &VideoCodecNames() {
    static const std::vector<CodecName> names = {
        {"y420", static_cast<int>(CODEC_ID_MPEG4_QT)},  // the module's own id
        {"raw", CODEC_ID_RAWVIDEO},   {"jpeg", CODEC_ID_JPEG},   {"mjpa", CODEC_ID_MJPEG},
        {"mjpb", CODEC_ID_MJPEGB},    {"h261", CODEC_ID_H261},   {"h263", CODEC_ID_H263},
        {"svq1", CODEC_ID_SVQ1},      {"svq3", CODEC_ID_SVQ3},   {"cinepak", CODEC_ID_CINEPAK},
        {"mp4v", CODEC_ID_MPEG4},
    };
    return names;
}

const std::vector<CodecName> &AudioCodecNames() {
    static const std::vector<CodecName> names = {
        {"twos", CODEC_ID_PCM_S16BE}, {"sowt", CODEC_ID_PCM_S16LE}, {"ulaw", CODEC_ID_PCM_MULAW},
        {"alaw", CODEC_ID_PCM_ALAW},  {"mac3", CODEC_ID_MACE3},     {"mac6", CODEC_ID_MACE6},
        {"qdm2", static_cast<int>(CODEC_ID_MPEG4AAC_QT)},  // the module's own id
    };
    return names;
}

namespace {
bool Find(const std::vector<CodecName> &names, const std::string &name, int *codec_id) {
    for (const CodecName &n : names)
        if (name == n.name) {
            *codec_id = n.codec_id;
            return true;
        }
    return false;
}
}  // namespace

bool VideoCodecId(const std::string &name, int *codec_id) {
    return Find(VideoCodecNames(), name, codec_id);
}

bool AudioCodecId(const std::string &name, int *codec_id) {
    return Find(AudioCodecNames(), name, codec_id);
}

std::string PictureSizeProblem(const std::string &name, int width, int height) {
    // H.261 and H.263 code a fixed set of picture formats.
    static const std::vector<std::pair<int, int>> h261 = {{176, 144}, {352, 288}};
    static const std::vector<std::pair<int, int>> h263 = {
        {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    const std::vector<std::pair<int, int>> *allowed =
        name == "h261" ? &h261 : name == "h263" ? &h263 : nullptr;
    if (allowed) {
        for (const auto &size : *allowed)
            if (size.first == width && size.second == height) return "";
        std::string list;
        for (const auto &size : *allowed)
            list += (list.empty() ? "" : ", ") + std::to_string(size.first) + "x" +
                    std::to_string(size.second);
        return name + " takes pictures of " + list + " only, not " + std::to_string(width) +
               "x" + std::to_string(height);
    }
    if (width % 2 != 0 || height % 2 != 0)
        return name + " needs an even picture size, not " + std::to_string(width) + "x" +
               std::to_string(height);
    return "";
}

}  // namespace mediahost
