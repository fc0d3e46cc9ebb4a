// `convert --quality` and `-g`: how the qt output compresses its pictures.
// They reach the module's muxer as the output stream's global_quality and
// gop_size; without them both stay 0 and the compressor keeps its defaults.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace mediahost {

struct VideoCodingOptions {
    std::string quality;     // low normal high max lossless; empty: not given
    int key_frame_interval = 0;  // -g; 0: not given
    bool interval_given = false;
};

void AddVideoCodingOptions(CLI::App *cmd, VideoCodingOptions *options);

// What the options ask of the output stream's codec context.
struct VideoCoding {
    int global_quality = 0;  // FF_QP2LAMBDA units; 0: the encoder's own
    int gop_size = 0;        // 0: the encoder's own
};

// Checks the options against the output (`vcodec` empty for an output other
// than qt) and gives the codec context's values; "" or why they cannot apply.
std::string ChooseVideoCoding(const VideoCodingOptions &options, bool qt_output,
                              const std::string &vcodec, VideoCoding *coding);

}  // namespace mediahost
