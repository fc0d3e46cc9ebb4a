#include "platform/host/mediahost/outputs/output_choice.h"

#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/system_ffmpeg/media_writer.h"
#include "platform/host/system_ffmpeg/sound_only_outputs.h"

#include <cctype>
#include <vector>
#include <sys/stat.h>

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

// The system muxers that write exactly one stream of bytes, into OUT alone,
// and hold what the host delivers (raw I420 pictures and PCM, or the sound
// of it): these, and the containers of sound alone (sysav's
// SoundOnlyOutputs, with the encoder of each). Any other muxer may write
// files of its own beside OUT.
const char *const kAllowedSystemMuxers[] = {"matroska", "avi", "nut"};

// The containers of sound alone that a system muxer writes: the host
// writes WAVE itself.
std::vector<std::string> SoundOnlySystemMuxers() {
    std::vector<std::string> names;
    for (const sysav::SoundOnlyOutput &output : sysav::SoundOnlyOutputs())
        if (std::string(output.muxer) != "wav") names.push_back(output.muxer);
    return names;
}

// OUT for a muxer that writes nothing: standard output or /dev/null itself.
bool TakesNothing(const std::string &out) {
    if (out == "-") return true;
    struct stat given, null;
    return stat(out.c_str(), &given) == 0 && stat("/dev/null", &null) == 0 &&
           S_ISCHR(given.st_mode) && given.st_rdev == null.st_rdev;
}

// A system muxer for OUT, refused when it writes anything but OUT.
bool ChooseSystemMuxer(const std::string &muxer, const std::string &out, OutputChoice *choice,
                       std::string *error) {
    if (muxer == "null") {
        if (!TakesNothing(out)) {
            *error = "the null format writes nothing: its OUT is - or /dev/null, not " + out;
            return false;
        }
    } else if (sysav::MuxerWritesElsewhere(muxer)) {
        *error = "the " + muxer + " format writes files of its own rather than OUT alone; "
                 "outputs: " + AllowedOutputsText();
        return false;
    }
    choice->format = SystemOutputFormat();
    choice->system_muxer = muxer;
    return true;
}

}  // namespace

bool IsAllowedSystemMuxer(const std::string &muxer) {
    if (muxer == "null") return true;
    for (const char *name : kAllowedSystemMuxers)
        if (muxer == name) return true;
    for (const std::string &name : SoundOnlySystemMuxers())
        if (muxer == name) return true;
    return false;
}

std::string AllowedOutputsText() {
    std::string text = "qt (.mov), y4m, wav";
    for (const char *name : kAllowedSystemMuxers)
        text += std::string(", ") + (std::string(name) == "matroska" ? "matroska (.mkv)" : name);
    for (const std::string &name : SoundOnlySystemMuxers()) text += ", " + name;
    return text;
}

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
        if (sysav::MuxerExists(format_name))
            return ChooseSystemMuxer(format_name, out, choice, error);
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
        if (ChooseSystemMuxer(muxer, out, choice, error)) return true;
        *error = out + ": " + *error;  // the name chose it
        return false;
    }
    *error = out + ": no output format for this name (choose one with -f)";
    return false;
}

}  // namespace mediahost
