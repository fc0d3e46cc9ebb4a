/*
 * Checks the -ss, -t and -to times as they are typed but keeps them as text, then turns them into
 * a start and a length once all are known. Whether the end lies after the start can be judged only
 * in that second step, because the options may come in any order.
 */
#include "platform/host/mediahost/convert_options/trim_options.h"

#include "platform/host/mediahost/command_line/time_text.h"

namespace mediahost {
namespace {

constexpr const char *kTimeForms = "seconds, or [HH:]MM:SS[.fraction]";

std::string NotATime(const std::string &text) {
    return "'" + text + "' is not a time (" + kTimeForms + ")";
}

std::string Parse(const char *option, const std::string &text, int64_t *us) {
    if (ParseTimeText(text, us)) return "";
    return std::string(option) + ": " + NotATime(text);
}

// Stores a time as typed once it reads as one.
auto TakeTime(std::string *target) {
    // The lambda keeps the pointer, so the TrimOptions must outlive the parsing of the command
    // line.
    return [target](const std::string &value) -> std::string {
        int64_t us = 0;
        if (!ParseTimeText(value, &us)) return NotATime(value);
        *target = value;
        return "";
    };
}

}  // namespace

void AddTrimOptions(Command &cmd, TrimOptions *options) {
    cmd.Add({"-ss", "--ss"},
             "POS",
             "Start at POS of the input (seconds or [HH:]MM:SS[.fraction]), to the picture "
             "and the sample",
             TakeTime(&options->start));
    cmd.Add({"-t"}, "DUR", "Convert DUR of the input from the start",
             [options](const std::string &value) -> std::string {
                 // -t has its own handler because a zero duration is refused, while TakeTime
                 // accepts 0, which is a valid start.
                 int64_t us = 0;
                 if (!ParseTimeText(value, &us)) return NotATime(value);
                 if (us == 0) return "0 leaves nothing to convert";
                 options->duration = value;
                 return "";
             });
    cmd.Add({"-to", "--to"},
             "POS",
             "Stop at POS of the input (-t wins when both are given)",
             TakeTime(&options->end));
}

std::string ChooseTrimSpan(const TrimOptions &options, TrimSpan *span,
                           const GivenOptions *given) {
    *span = TrimSpan{};
    // Options are named by their last spelling ("--to") in `given`.
    const auto typed = [given](const char *name) {
        // Adds a dash to look up "-ss" as "--ss" and reports the spelling the user typed. Without
        // `given` the short name is used.
        return given && given->Has(std::string("-") + name) ? given->Typed(std::string("-") + name)
                                                             : std::string(name);
    };
    std::string error;
    // An empty text means the option was not given. The start is read first because the end below
    // is measured against it.
    if (!options.start.empty() &&
        !(error = Parse(typed("-ss").c_str(), options.start, &span->start_us)).empty())
        return error;
    // When a duration is present the end is not even parsed, so a bad -to cannot fail here.
    if (!options.duration.empty()) {
        int64_t length = 0;
        if (!(error = Parse("-t", options.duration, &length)).empty()) return error;
        if (length == 0) return "-t: 0 leaves nothing to convert";
        span->length_us = length;
    } else if (!options.end.empty()) {
        int64_t end = 0;
        if (!(error = Parse(typed("-to").c_str(), options.end, &end)).empty()) return error;
        // An end equal to the start is refused too. With -ss 10 and -to 25 the length becomes 15
        // seconds.
        if (end <= span->start_us)
            return typed("-to") + ": " + options.end + " is not after the start";
        span->length_us = end - span->start_us;
    }
    return "";
}

}  // namespace mediahost
