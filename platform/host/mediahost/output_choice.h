// Which output format writes OUT: `-f NAME` first (a registered format, else
// a muxer of the system FFmpeg; "mov", ffmpeg's name, is "qt"), otherwise
// OUT's extension (".qt" counts as the "qt" format's, like its own "mov");
// standard output defaults to "y4m".
#pragma once

#include "host_framework.h"

#include <string>

namespace mediahost {

struct OutputChoice {
    AVOutputFormat *format = nullptr;
    std::string system_muxer;  // for the system output format
    // Standard output without -f: "y4m", or "wav" when there are no pictures.
    bool stdout_default = false;
};

bool ChooseOutputFormat(const std::string &format_name, const std::string &out,
                        OutputChoice *choice, std::string *error);

}  // namespace mediahost
