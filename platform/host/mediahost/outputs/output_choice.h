// Which output format writes OUT: `-f NAME` first (a registered format, else
// a muxer of the system FFmpeg; "mov", ffmpeg's name, is "qt"), otherwise
// OUT's extension (".qt" counts as the "qt" format's, like its own "mov");
// standard output defaults to "y4m".
#pragma once

#include "hostav/host_framework.h"

#include <string>

namespace mediahost {

struct OutputChoice {
    AVOutputFormat *format = nullptr;
    std::string system_muxer;  // for the system output format
    // Standard output without -f: "y4m", or "wav" when there are no pictures.
    bool stdout_default = false;
};

// A system muxer that writes anything but OUT (hls, dash, segment, tee,
// image2, devices; null unless OUT is - or /dev/null) is refused here, before
// anything is touched.
bool ChooseOutputFormat(const std::string &format_name, const std::string &out,
                        OutputChoice *choice, std::string *error);

// Whether the system muxer is one of the outputs this tool writes: those that
// write one stream of bytes into OUT alone (matroska, avi, nut, and for
// sound the containers of sysav's SoundOnlyOutputs: aiff, au, flac, mp3,
// ogg, oga), and null.
bool IsAllowedSystemMuxer(const std::string &muxer);

// The outputs, for messages that name them.
std::string AllowedOutputsText();

}  // namespace mediahost
