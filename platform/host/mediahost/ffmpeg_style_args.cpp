/*
 * Rewrites argv words that exactly match a listed option, so -ss becomes --ss, starting after the
 * program name and stopping at the first bare --.
 */
#include "ffmpeg_style_args.h"

namespace mediahost {
namespace {

const char *const kMultiLetterOptions[] = {"-ss", "-to", "-metadata"};

}  // namespace

std::vector<std::string> RespellFfmpegStyleOptions(int argc, char **argv) {
    std::vector<std::string> words(argv, argv + argc);
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") break;
        for (const char *option : kMultiLetterOptions)
            if (words[i] == option) words[i] = std::string("-") + option;
    }
    return words;
}

}  // namespace mediahost
