// mediahost convert [options] IN OUT
#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "platform/host/mediahost/commands/commands.h"
#include "platform/host/mediahost/pipeline/convert_pipeline.h"

#include <memory>

namespace mediahost {
namespace {

// The closure holds a plain pointer, so the target must outlive the command. It accepts any text;
// the empty string it returns means there is no error to report.
auto Store(std::string *target) {
    return [target](const std::string &value) {
        *target = value;
        return std::string();
    };
}

// `names` is captured by reference, so the list passed in must outlive the command; a temporary
// would leave the closure dangling. Names match exactly, case included, and an unknown one leaves
// *target as it was and returns a message listing the known ones.
auto TakeCodecName(const std::vector<CodecName> &names, const char *kind, std::string *target) {
    return [&names, kind, target](const std::string &value) -> std::string {
        for (const CodecName &n : names)
            if (value == n.name) {
                *target = value;
                return "";
            }
        std::string known;
        for (const CodecName &n : names) known += std::string(known.empty() ? "" : ", ") + n.name;
        return "unknown " + std::string(kind) + " format '" + value + "' (" + known + ")";
    };
}

// ffmpeg's -movflags: flags each set with '+' (or nothing) and cleared with
// '-'; the qt output knows faststart.
std::string TakeMovieFlags(const std::string &value, bool *faststart) {
    // Walks the value flag by flag. "+faststart" reads the sign at 0, takes the name from 1 to the
    // end and sets the flag; in "+faststart-faststart" the second flag starts at 10 and clears it
    // again, so the last one wins.
    size_t at = 0;
    bool any = false;
    while (at < value.size()) {
        bool set = true;
        // Reading the sign also moves `at` past it, so that the search for the next sign below
        // does not find this one again.
        if (value[at] == '+' || value[at] == '-') set = value[at++] == '+';
        const size_t end = value.find_first_of("+-", at);
        const std::string flag = value.substr(at, end == std::string::npos ? end : end - at);
        // An empty name is refused here too, as in "+" alone or after the last sign of
        // "faststart+".
        if (flag != "faststart") return "the qt output knows faststart, not '" + flag + "'";
        *faststart = set;
        any = true;
        // Stops on the next sign, not after it, so that the next round can read whether it sets or
        // clears.
        at = end == std::string::npos ? value.size() : end;
    }
    // Only an empty value gets here with no flag seen; other bad values have returned above.
    return any ? "" : "no flag in '" + value + "' (+faststart)";
}

}  // namespace

// The options live in a shared object because the option closures and argument pointers refer into
// it after this function has returned. The closure given to OnParsed shares its ownership, and so
// does the action made from it, which keeps the object alive until the conversion runs.
Command MakeConvertCommand(CommandAction &action) {
    auto o = std::make_shared<ConvertOptions>();
    Command cmd("convert", "Read IN through the decoders and write OUT (y4m, wav, qt/mov, mkv, "
                           "avi, nut, or a container of sound alone)");
    cmd.AddArgument({"IN", "Input file (or -i IN), or - for standard input", &o->input});
    cmd.AddArgument({"OUT", "Output file, or - for standard output", &o->output});
    // Has no closure of its own: the value goes to the IN argument, so "-i a.mov b.mov" reads like
    // "a.mov b.mov".
    cmd.Add({"-i"}, "IN", "The input file, as ffmpeg takes it", nullptr).fills_argument = "IN";
    cmd.Add({"-f", kFormatOption},
             "NAME",
             "Output format (default: from OUT's extension); -f mov is the qt output",
             Store(&o->format));
    cmd.Add({"--input-format"},
             "NAME",
             "Input format: qt or host (the system FFmpeg); default qt, but host for y4m and "
             "wav files and for a pipe as standard input",
             Store(&o->input_format));
    cmd.Add({"-c:v", "-vcodec", kVideoCodecOption},
             "NAME",
             "qt output video (default mp4v): " + DescribeCodecNames(VideoCodecNames()),
             TakeCodecName(VideoCodecNames(), "video", &o->vcodec));
    cmd.Add({"-c:a", "-acodec", kAudioCodecOption},
             "NAME",
             "qt output sound (default twos): " + DescribeCodecNames(AudioCodecNames()),
             TakeCodecName(AudioCodecNames(), "sound", &o->acodec));
    AddVideoCodingOptions(cmd, &o->coding);
    AddSoundCodingOptions(cmd, &o->sound);
    AddTrimOptions(cmd, &o->trim);
    AddTagOptions(cmd, &o->tags);
    AddStreamMapOption(cmd, &o->maps);
    AddRepairOptions(cmd, &o->repair);
    cmd.Add({kMovieFlagsOption}, "FLAGS",
            "+faststart puts the qt output's index (its movie resource) before its media, so "
            "that a reader can start before the whole file is there (default: after them)",
            [o](const std::string &value) { return TakeMovieFlags(value, &o->faststart); });
    cmd.AddFlag({"-vn", "--no-video"}, "Leave the video out", &o->no_video);
    cmd.AddFlag({"-an", "--no-audio"}, "Leave the sound out", &o->no_audio);
    cmd.AddFlag({"-y", kOverwriteOption}, "Replace an existing OUT", &o->overwrite);
    cmd.AddFlag({kNeverOverwriteOption}, "Never replace an existing OUT (as without -y)",
                &o->never_overwrite);
    cmd.AddFlag({"--quiet"}, "No progress line", &o->quiet);
    cmd.AddFlag({"-xerror"},
                "Fail on a file cut short or a picture that cannot be decoded (and leave "
                "nothing), as ffmpeg's -xerror; without it what can be read is converted, "
                "and a line says what was not",
                &o->xerror);
    cmd.OnParsed([o, &action](const GivenOptions &given) {
        // Copied into the shared options, as the conversion runs after parsing is over.
        o->given = given;
        // Only stores the work. Running it here would be too early, as the module is loaded after
        // parsing.
        action = [o] { return RunConvert(*o); };
    });
    return cmd;
}

}  // namespace mediahost
