#include "codec_choice.h"

#include "host_framework.h"

#include <cstdio>
#include <utility>

namespace mediahost {

const std::vector<CodecName> &VideoCodecNames() {
    static const std::vector<CodecName> names = {
        {"y420", CODEC_ID_NONE, "planar YUV 4:2:0, uncompressed"},
        {"raw", CODEC_ID_RAWVIDEO, "RGB, uncompressed"},
        {"jpeg", CODEC_ID_JPEG, "Photo JPEG"},
        {"mjpa", CODEC_ID_MJPEG, "Motion JPEG format A"},
        {"mjpb", CODEC_ID_MJPEGB, "Motion JPEG format B"},
        {"h261", CODEC_ID_H261, "H.261, 176x144 or 352x288"},
        {"h263", CODEC_ID_H263, "H.263, 128x96 to 1408x1152"},
        {"svq1", CODEC_ID_SVQ1, "Sorenson Video"},
        {"svq3", CODEC_ID_SVQ3, "Sorenson Video 3", false},
        {"cinepak", CODEC_ID_CINEPAK, "Cinepak"},
        {"mp4v", CODEC_ID_MPEG4, "MPEG-4 Visual"},
    };
    return names;
}

const std::vector<CodecName> &AudioCodecNames() {
    static const std::vector<CodecName> names = {
        {"twos", CODEC_ID_PCM_S16BE, "16-bit PCM, big-endian"},
        {"sowt", CODEC_ID_PCM_S16LE, "16-bit PCM, little-endian"},
        {"ulaw", CODEC_ID_PCM_MULAW, "u-law 2:1"},
        {"alaw", CODEC_ID_PCM_ALAW, "A-law 2:1"},
        {"mac3", CODEC_ID_MACE3, "MACE 3:1, one or two channels"},
        {"mac6", CODEC_ID_MACE6, "MACE 6:1, one or two channels"},
        {"qdm2", CODEC_ID_NONE, "QDesign Music 2", false},
    };
    return names;
}

std::string DescribeCodecNames(const std::vector<CodecName> &names) {
    std::string text;
    for (const CodecName &n : names) {
        if (!text.empty()) text += ", ";
        text += std::string(n.name) + " (" + n.description + (n.encodable ? "" : ": no encoder") +
                ")";
    }
    return text;
}

std::string ListQtOutputCodecs() {
    std::string text = "QuickTime formats of the qt output (convert --vcodec, --acodec):\n";
    char line[160];
    snprintf(line, sizeof line, "  %-20s %-8s %s\n", "NAME", "KIND", "FORMAT");
    text += line;
    for (const auto &[kind, names] : {std::pair<const char *, const std::vector<CodecName> *>{
                                          "video", &VideoCodecNames()},
                                      {"audio", &AudioCodecNames()}}) {
        for (const CodecName &n : *names) {
            snprintf(line, sizeof line, "  %-20s %-8s %s%s\n", n.name, kind, n.description,
                     n.encodable ? "" : " (no encoder: refused)");
            text += line;
        }
    }
    return text;
}

namespace {
bool Find(const std::vector<CodecName> &names, const std::string &name, int format_default,
          int *codec_id) {
    for (const CodecName &n : names)
        if (name == n.name) {
            if (n.codec_id != CODEC_ID_NONE) {
                *codec_id = n.codec_id;
                return true;
            }
            // A module without its own codec of this kind cannot take the name.
            if (format_default == CODEC_ID_NONE) return false;
            *codec_id = format_default;
            return true;
        }
    return false;
}
}  // namespace

bool VideoCodecId(const AVOutputFormat &qt, const std::string &name, int *codec_id) {
    return Find(VideoCodecNames(), name, qt.video_codec, codec_id);
}

bool AudioCodecId(const AVOutputFormat &qt, const std::string &name, int *codec_id) {
    return Find(AudioCodecNames(), name, qt.audio_codec, codec_id);
}

namespace {

struct PictureSize {
    int width, height;
};

// The only sizes the H.261 and H.263 encoders take (their standard formats).
const std::vector<PictureSize> kH261Sizes = {{176, 144}, {352, 288}};
const std::vector<PictureSize> kH263Sizes = {
    {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string ListOfSizes(const std::vector<PictureSize> &sizes) {
    std::string text;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) text += i + 1 == sizes.size() ? " or " : ", ";
        text += SizeText(sizes[i].width, sizes[i].height);
    }
    return text;
}

std::string FixedSizesProblem(const std::string &name, const std::vector<PictureSize> &sizes,
                              int width, int height) {
    for (const PictureSize &size : sizes)
        if (size.width == width && size.height == height) return "";
    return name + " takes " + ListOfSizes(sizes) + ", not " + SizeText(width, height);
}

}  // namespace

std::string PictureSizeProblem(const std::string &name, int width, int height) {
    // The other formats take any size, odd ones included.
    if (name == "h261") return FixedSizesProblem(name, kH261Sizes, width, height);
    if (name == "h263") return FixedSizesProblem(name, kH263Sizes, width, height);
    if (name == "cinepak" && (width % 4 != 0 || height % 4 != 0))
        return name + " takes widths and heights that are multiples of 4, not " +
               SizeText(width, height);
    return "";
}

}  // namespace mediahost
