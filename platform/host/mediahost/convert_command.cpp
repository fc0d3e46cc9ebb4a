// mediahost convert [options] IN OUT
#include "codec_choice.h"
#include "commands.h"
#include "convert_pipeline.h"

#include <memory>

namespace mediahost {

void AddConvertCommand(CLI::App &app, CommandAction &action) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App *cmd = app.add_subcommand(
        "convert", "Read IN through the decoders and write OUT (y4m, wav, qt/mov, or any "
                   "format of the system FFmpeg)");
    cmd->add_option("IN", options->input, "Input file")->required();
    cmd->add_option("OUT", options->output, "Output file, or - for standard output")->required();
    cmd->add_option("-f,--format", options->format,
                    "Output format (default: from OUT's extension)");
    cmd->add_option("--input-format", options->input_format,
                    "Input format: qt or host (the system FFmpeg); default qt, but host for "
                    "y4m and wav files");
    cmd->add_option("--vcodec", options->vcodec,
                    "qt output video (default mp4v): " + DescribeCodecNames(VideoCodecNames()));
    cmd->add_option("--acodec", options->acodec,
                    "qt output sound (default twos): " + DescribeCodecNames(AudioCodecNames()));
    AddVideoCodingOptions(cmd, &options->coding);
    AddTrimOptions(cmd, &options->trim);
    AddTagOptions(cmd, &options->tags);
    cmd->add_flag("--no-video", options->no_video, "Leave the video out");
    cmd->add_flag("--no-audio", options->no_audio, "Leave the sound out");
    cmd->add_flag("-y,--overwrite", options->overwrite, "Replace an existing OUT");
    cmd->add_flag("--quiet", options->quiet, "No progress line");
    cmd->callback([cmd, options, &action] {
        options->vcodec_given = cmd->count("--vcodec") > 0;
        options->acodec_given = cmd->count("--acodec") > 0;
        action = [options] { return RunConvert(*options); };
    });
}

}  // namespace mediahost
