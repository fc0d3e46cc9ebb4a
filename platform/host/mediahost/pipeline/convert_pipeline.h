// `mediahost convert`: input format -> decoders -> encoders -> output format.
#pragma once

#include "platform/host/mediahost/command_line/command_line.h"
#include "platform/host/mediahost/convert_options/tag_options.h"
#include "platform/host/mediahost/convert_options/stream_map.h"
#include "platform/host/mediahost/convert_options/trim_options.h"
#include "platform/host/mediahost/convert_options/sound_coding.h"
#include "platform/host/mediahost/convert_options/video_coding.h"
#include "platform/host/mediahost/inputs/repair_inputs.h"

#include <string>
#include <vector>

namespace mediahost {

// The names of the options that the checks after the parse look up.
inline const char *const kFormatOption = "--format";
inline const char *const kVideoCodecOption = "--vcodec";
inline const char *const kAudioCodecOption = "--acodec";
inline const char *const kOverwriteOption = "--overwrite";
inline const char *const kNeverOverwriteOption = "-n";
inline const char *const kMovieFlagsOption = "-movflags";

struct ConvertOptions {
    std::string input;
    std::string output;              // "-" is standard output
    std::string format;              // -f; empty: from OUT's extension ("mov" is "qt")
    std::string input_format;        // empty: by the file's kind (DefaultInputFormat)
    std::string vcodec = "mp4v";     // for the "qt" output
    std::string acodec = "twos";
    bool no_video = false, no_audio = false;
    std::vector<StreamMap> maps;     // -map, in the order given
    bool overwrite = false;        // -y
    bool never_overwrite = false;  // -n: as without -y, said outright
    bool quiet = false;
    bool faststart = false;        // -movflags +faststart: the qt output's index first
    bool xerror = false;             // -xerror: a file cut short fails, and leaves nothing
    VideoCodingOptions coding;  // --quality, -g
    SoundCodingOptions sound;   // -b:a
    TrimOptions trim;           // -ss, -t, -to
    TagOptions tags;            // --metadata
    RepairOptions repair;       // --reference, --rate
    // The options the command line gave, as typed, for the checks that look
    // at several together (empty when the options were not parsed).
    GivenOptions given;
};

// Runs the conversion; on failure prints one "mediahost: ..." line on
// standard error and leaves no file at OUT. Returns the exit code.
int RunConvert(const ConvertOptions &options);

}  // namespace mediahost
