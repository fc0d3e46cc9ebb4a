#include "output_choice.h"

#include "host_formats.h"
#include "media_writer.h"

#include <cctype>

namespace mediahost {
namespace {

std::string LowerExtension(const std::string &path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool ChooseOutputFormat(const std::string &format_name, const std::string &out,
                        OutputChoice *choice, std::string *error) {
    *choice = OutputChoice{};
    if (!format_name.empty()) {
        // ffmpeg's name for a QuickTime movie is the module's output here.
        AVOutputFormat *f = av_find_output_format(format_name == "mov" ? "qt" : format_name.c_str());
        if (f && f != SystemOutputFormat()) {
            choice->format = f;
            return true;
        }
        if (sysav::MuxerExists(format_name)) {
            choice->format = SystemOutputFormat();
            choice->system_muxer = format_name;
            return true;
        }
        *error = "unknown output format '" + format_name + "'";
        return false;
    }
    if (out == "-") {
        // Pictures by default; the caller turns to "wav" for sound alone.
        choice->format = Y4mOutputFormat();
        choice->stdout_default = true;
        return true;
    }
    if (LowerExtension(out) == "qt") {
        if ((choice->format = av_find_output_format("qt"))) return true;
    }
    AVOutputFormat *f = guess_format(nullptr, out.c_str(), nullptr);
    if (f && f != SystemOutputFormat()) {
        choice->format = f;
        return true;
    }
    const std::string muxer = sysav::MuxerForFileName(out);
    if (!muxer.empty()) {
        choice->format = SystemOutputFormat();
        choice->system_muxer = muxer;
        return true;
    }
    *error = out + ": no output format for this name (choose one with -f)";
    return false;
}

}  // namespace mediahost
