#include "trim_options.h"

#include "time_text.h"

namespace mediahost {
namespace {

std::string Parse(const char *option, const std::string &text, int64_t *us) {
    if (ParseTimeText(text, us)) return "";
    return std::string(option) + " takes a time in seconds or HH:MM:SS.mmm, not '" + text + "'";
}

}  // namespace

void AddTrimOptions(CLI::App *cmd, TrimOptions *options) {
    // Spelled with two dashes here; the command line's -ss and -to are
    // turned into them before parsing (see ffmpeg_style_args.h).
    cmd->add_option("--ss", options->start,
                    "-ss POS: start at POS of the input (seconds or HH:MM:SS.mmm), to the "
                    "picture and the sample")
        ->type_name("POS");
    cmd->add_option("-t", options->duration, "Convert DUR of the input from the start")
        ->type_name("DUR");
    cmd->add_option("--to", options->end,
                    "-to POS: stop at POS of the input (-t wins when both are given)")
        ->type_name("POS");
}

std::string ChooseTrimSpan(const TrimOptions &options, TrimSpan *span) {
    *span = TrimSpan{};
    std::string error;
    if (!options.start.empty() &&
        !(error = Parse("-ss", options.start, &span->start_us)).empty())
        return error;
    if (!options.duration.empty()) {
        int64_t length = 0;
        if (!(error = Parse("-t", options.duration, &length)).empty()) return error;
        if (length == 0) return "-t 0 leaves nothing to convert";
        span->length_us = length;
    } else if (!options.end.empty()) {
        int64_t end = 0;
        if (!(error = Parse("-to", options.end, &end)).empty()) return error;
        if (end <= span->start_us) return "-to " + options.end + " is not after the start";
        span->length_us = end - span->start_us;
    }
    return "";
}

}  // namespace mediahost
