#include "video_coding.h"

#include "host_framework.h"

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

void AddVideoCodingOptions(CLI::App *cmd, VideoCodingOptions *options) {
    cmd->add_option("--quality", options->quality,
                    "qt output video quality: low normal high max lossless (default normal; "
                    "lossless with --vcodec y420 only)");
    cmd->add_option("-g", options->key_frame_interval,
                    "qt output video: a key frame every N pictures (default 12 for mp4v, one a second for the others)")
        ->type_name("N")
        ->each([options](const std::string &) { options->interval_given = true; });
}

std::string ChooseVideoCoding(const VideoCodingOptions &options, bool qt_output,
                              const std::string &vcodec, VideoCoding *coding) {
    *coding = VideoCoding{};
    if (options.quality.empty() && !options.interval_given) return "";
    if (!qt_output) return "--quality and -g choose how the qt output compresses its video only";
    if (!options.quality.empty()) {
        const QualityLevel *level = nullptr;
        for (const QualityLevel &l : kLevels)
            if (options.quality == l.name) level = &l;
        if (!level)
            return "unknown quality '" + options.quality +
                   "' for --quality (low, normal, high, max or lossless)";
        if (std::strcmp(level->name, "lossless") == 0 && !KeepsPicturesExactly(vcodec))
            return "--quality lossless: " + vcodec +
                   " cannot keep the pictures exactly; --vcodec y420 can";
        coding->global_quality = FF_QP2LAMBDA * level->quantiser;
    }
    if (options.interval_given) {
        if (options.key_frame_interval < 1)
            return "-g takes the pictures from one key frame to the next, 1 or more, not " +
                   std::to_string(options.key_frame_interval);
        coding->gop_size = options.key_frame_interval;
    }
    return "";
}

}  // namespace mediahost
