// `mediahost convert`: input format -> decoders -> encoders -> output format.
#pragma once

#include "trim_options.h"
#include "movie_tags.h"
#include "video_coding.h"

#include <string>

namespace mediahost {

struct ConvertOptions {
    std::string input;
    std::string output;              // "-" is standard output
    std::string format;              // -f; empty: from OUT's extension
    std::string input_format;        // empty: by the file's kind (DefaultInputFormat)
    std::string vcodec = "mp4v";     // for the "qt" output
    std::string acodec = "twos";
    bool vcodec_given = false, acodec_given = false;
    bool no_video = false, no_audio = false;
    bool overwrite = false, quiet = false;
    VideoCodingOptions coding;  // --quality, -g
    TrimOptions trim;           // -ss, -t, -to
    TagOptions tags;            // --metadata
};

// Runs the conversion; on failure prints one "mediahost: ..." line on
// standard error and leaves no file at OUT. Returns the exit code.
int RunConvert(const ConvertOptions &options);

}  // namespace mediahost
