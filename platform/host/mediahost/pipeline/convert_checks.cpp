/*
 * Decides whether a conversion may go ahead, in three stages that Converter::Run calls in order.
 * CheckConvertOptions works on the command line alone and fills CheckedOptions, gathering
 * complaints in one FirstUsageError. OutputIsInputProblem needs IN open and comes before the
 * output target is prepared. SystemMuxerProblem comes once the kinds of stream to convert are
 * known. The last two return the complaint as text, empty when there is none.
 */
#include "platform/host/mediahost/pipeline/convert_checks.h"

#include "platform/host/mediahost/convert_options/codec_choice.h"
#include "platform/host/mediahost/convert_options/sound_coding.h"
#include "platform/host/mediahost/convert_options/tag_options.h"
#include "platform/host/mediahost/formats/host_formats.h"
#include "platform/host/system_ffmpeg/media_writer.h"
#include "platform/host/system_ffmpeg/sound_only_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {

bool CheckConvertOptions(const ConvertOptions &opts, CheckedOptions *checked,
                         std::string *error) {
    const GivenOptions &given = opts.given;
    OutputChoice &choice = checked->choice;
    FirstUsageError first;
    // A failure here is noted and the checks go on, since an option typed earlier may be wrong too
    // and is then the one to report. Those that need a format test choice.format first.
    if (!ChooseOutputFormat(opts.format, opts.output, &choice, error)) {
        const bool by_name = !opts.format.empty();
        // The complaint is placed at the format option when one was given, else at OUT, whose name
        // the format was then chosen from.
        first.Note(given.Position(by_name ? kFormatOption : "OUT"),
                   by_name ? given.Typed(kFormatOption) + ": " + *error : *error);
    }
    const std::string trim_error = ChooseTrimSpan(opts.trim, &checked->span, &given);
    first.Note(given.Position("--to"), trim_error);  // -to not after -ss: the one left
    const bool qt_output = choice.format && std::string(choice.format->name) == "qt";
    if (qt_output) {
        // Only the qt output gets its codec ids here; for the others Converter::ChooseKinds takes
        // them from the format.
        if (!VideoCodecId(*choice.format, opts.vcodec, &checked->video_codec_id))
            first.Note(given.Position(kVideoCodecOption),
                       given.Typed(kVideoCodecOption) + ": the module has no " + opts.vcodec +
                           " video format");
        if (!AudioCodecId(*choice.format, opts.acodec, &checked->audio_codec_id))
            first.Note(given.Position(kAudioCodecOption),
                       given.Typed(kAudioCodecOption) + ": the module has no " + opts.acodec +
                           " sound format");
    } else if (choice.format) {
        // These options have no effect on other outputs, so giving one is an error rather than
        // something silently ignored.
        for (const char *name : {kVideoCodecOption, kAudioCodecOption, kMetadataOption,
                                 kMovieFlagsOption})
            if (given.Has(name))
                first.Note(given.Position(name),
                           given.Typed(name) + ": " +
                               (name == kMetadataOption     ? "sets tags of"
                                : name == kMovieFlagsOption ? "lays out"
                                                            : "chooses a format of") +
                               " the qt output only");
    }
    if (choice.format) {
        // The codec name goes along for the qt output only; others pass an empty one.
        ChooseVideoCoding(opts.coding, given, qt_output, qt_output ? opts.vcodec : "",
                          &checked->coding, &first);
        ChooseSoundCoding(opts.sound, given, qt_output, &checked->audio_bit_rate, &first);
    }
    NoteExclusive(given, kOverwriteOption, kNeverOverwriteOption, &first);
    CheckRepairOptions(opts.repair, given, &first);
    // Taken as they came on the command line; a caller's own may not apply.
    MovieTags unused;
    // The assignments are applied to a throwaway MovieTags just to learn whether they are well
    // formed.
    const std::string tag_error = ApplyTagAssignments(opts.tags.assignments, &unused);
    if (!tag_error.empty())
        first.Note(given.Position(kMetadataOption), given.Typed(kMetadataOption) + ": " + tag_error);
    // This replaces whatever ChooseOutputFormat left in error, so the text returned is the one
    // chosen by position.
    if (!first.Any()) return true;
    *error = first.Message();
    return false;
}

// choice.format must be set, as it is read without a null test.
bool OutputTakesPictures(const OutputChoice &choice) {
    if (choice.format->video_codec == CODEC_ID_NONE) return false;
    // The muxer name is looked up only when the format is the system one.
    return !(choice.format == SystemOutputFormat() && sysav::SoundOnlyOutputFor(choice.system_muxer));
}

std::string SystemMuxerProblem(const OutputChoice &choice, bool video, bool audio) {
    // Formats other than the system one pass at once, whatever streams they get.
    if (choice.format != SystemOutputFormat()) return "";
    // Asked before the list of allowed muxers, so that a muxer failing both tests gets the message
    // naming outputs that suit these streams.
    const std::string problem = sysav::RawStreamsProblem(choice.system_muxer, video, audio);
    if (!problem.empty())
        return "the " + choice.system_muxer + " format cannot hold " + problem +
               ", which is what this conversion delivers; outputs that can: " +
               (video ? ".mov with a --vcodec, .mkv, .y4m"
                      : ".mov, .wav, .aiff, .au, .flac, .mp3, .ogg, .oga, .mkv");
    // Only muxers known to write OUT alone, one stream of bytes.
    if (IsAllowedSystemMuxer(choice.system_muxer)) return "";
    return "the " + choice.system_muxer + " format is not one of the outputs this tool writes: " +
           AllowedOutputsText();
}

std::string OutputIsInputProblem(const std::string &output, const InputFile &in) {
    struct stat out;
    if (output == "-") {
        // A terminal or /dev/null may be both; no data of its own is lost.
        if (fstat(STDOUT_FILENO, &out) == 0 && in.Is(out) && !S_ISCHR(out.st_mode))
            return "-: standard output is the input file; it cannot be the output too";
        return "";
    }
    // stat follows symbolic links, so a link to IN is caught as well. When it fails, as for an OUT
    // that does not exist yet, there is no file to be the same as IN and no problem is reported.
    if (stat(output.c_str(), &out) == 0 && in.Is(out) && !S_ISCHR(out.st_mode))
        return output + ": is the input file; it cannot be the output too";
    return "";
}

}  // namespace mediahost
