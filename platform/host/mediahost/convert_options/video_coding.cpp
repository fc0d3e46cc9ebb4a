#include "platform/host/mediahost/convert_options/video_coding.h"

#include "hostav/host_framework.h"

#include <cstring>

namespace mediahost {
namespace {

struct QualityLevel {
    const char *name;
    int quantiser;  // 1 is the finest
};

// "normal" is the compressor's own default (quantiser 3); "lossless" asks
// for the finest, and is taken only by formats that keep pictures exactly.
constexpr QualityLevel kLevels[] = {
    {"low", 14}, {"normal", 3}, {"high", 2}, {"max", 1}, {"lossless", 1},
};

// The qt formats whose pictures come back exactly as they went in: 'y420'
// stores the host's planar 4:2:0 as it is. ('raw ' stores RGB, which cannot
// hold every 4:2:0 picture.)
bool KeepsPicturesExactly(const std::string &vcodec) { return vcodec == "y420"; }

}  // namespace

void AddVideoCodingOptions(Command &cmd, VideoCodingOptions *options) {
    cmd.Add({kQualityOption},
             "LEVEL",
             "qt output video quality: low normal high max lossless (default normal; "
             "lossless with --vcodec y420 only)",
             [options](const std::string &value) -> std::string {
                 for (const QualityLevel &l : kLevels)
                     if (value == l.name) {
                         options->quantiser = l.quantiser;
                         options->lossless = std::strcmp(l.name, "lossless") == 0;
                         return "";
                     }
                 return "unknown quality '" + value + "' (low, normal, high, max or lossless)";
             });
    cmd.Add({"-q:v", kQuantiserOption},
             "N",
             "qt output video quality as ffmpeg's quantiser: 1 (finest) to " +
                 std::to_string(kCoarsestQuantiser) + "; --quality normal is 3",
             [options](const std::string &value) {
                 return TakeNumber(value, 1, kCoarsestQuantiser, &options->quantiser);
             });
    cmd.Add({kKeyFrameOption},
             "N",
             "qt output video: a key frame every N pictures (default 12 for mp4v, one a second "
             "for the others)",
             [options](const std::string &value) {
                 return TakeNumber(value, 1, INT_MAX, &options->key_frame_interval);
             });
}

void ChooseVideoCoding(const VideoCodingOptions &options, const GivenOptions &given,
                       bool qt_output, const std::string &vcodec, VideoCoding *coding,
                       FirstUsageError *error) {
    *coding = VideoCoding{};
    for (const char *name : {kQualityOption, kQuantiserOption, kKeyFrameOption})
        if (given.Has(name) && !qt_output)
            error->Note(given.Position(name),
                        given.Typed(name) + ": sets how the qt output compresses its video only");
    NoteExclusive(given, kQualityOption, kQuantiserOption, error);
    if (options.lossless && !KeepsPicturesExactly(vcodec))
        error->Note(given.Position(kQualityOption),
                    given.Typed(kQualityOption) + " lossless: " + vcodec +
                        " cannot keep the pictures exactly; --vcodec y420 can");
    coding->global_quality = FF_QP2LAMBDA * options.quantiser;
    coding->gop_size = options.key_frame_interval;
}

}  // namespace mediahost
